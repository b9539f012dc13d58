// Counts the moments when most of the screen is black, while another command runs (the overlay latency bench,
// whose shows and hides it watches):
//   kestrova_black_frames <command> [args...]
// It gives the root window a colour of its own first (xfwm4 leaves it black), then reads the whole screen over
// and over (MIT-SHM, well under a millisecond a frame under Xvfb) until the command ends. Each run of frames
// with more than half of their pixels pure black (sampled every 16th pixel of every 16th row) is reported with
// when it began and how long it lasted. Ends with the command's exit status.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <spawn.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr unsigned long kRootColour = 0x3366aa;
constexpr int kStep = 16;
constexpr double kBlackShare = 0.5;

double ms_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

struct DisplayCloser {
  void operator()(Display* d) const { XCloseDisplay(d); }
};

// The screen's image in a shared memory segment, attached to the server for as long as it lives.
class ScreenGrab {
 public:
  explicit ScreenGrab(Display* d) : d_(d) {
    const int screen = DefaultScreen(d);
    image_ = XShmCreateImage(d, DefaultVisual(d, screen), static_cast<unsigned>(DefaultDepth(d, screen)), ZPixmap,
                             nullptr, &info_, static_cast<unsigned>(DisplayWidth(d, screen)),
                             static_cast<unsigned>(DisplayHeight(d, screen)));
    if (image_ == nullptr) return;
    info_.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(image_->bytes_per_line) * image_->height, IPC_CREAT | 0600);
    if (info_.shmid < 0) return;
    void* at = shmat(info_.shmid, nullptr, 0);
    // Gone once both sides have let go of it.
    shmctl(info_.shmid, IPC_RMID, nullptr);
    if (at == reinterpret_cast<void*>(-1)) return;
    info_.shmaddr = image_->data = static_cast<char*>(at);
    info_.readOnly = False;
    attached_ = XShmAttach(d, &info_) != False;
    XSync(d, False);
  }
  ~ScreenGrab() {
    if (attached_) XShmDetach(d_, &info_);
    if (info_.shmaddr != nullptr) shmdt(info_.shmaddr);
    if (image_ != nullptr) {
      image_->data = nullptr;  // the segment, given back above
      XDestroyImage(image_);
    }
  }
  ScreenGrab(const ScreenGrab&) = delete;
  ScreenGrab& operator=(const ScreenGrab&) = delete;

  bool ok() const { return attached_; }

  // Whether most of the screen is pure black now.
  bool mostly_black() {
    XShmGetImage(d_, DefaultRootWindow(d_), image_, 0, 0, AllPlanes);
    long black = 0;
    long total = 0;
    for (int y = 0; y < image_->height; y += kStep)
      for (int x = 0; x < image_->width; x += kStep) {
        ++total;
        if ((XGetPixel(image_, x, y) & 0xffffff) == 0) ++black;
      }
    return static_cast<double>(black) > kBlackShare * static_cast<double>(total);
  }

 private:
  Display* d_;
  XShmSegmentInfo info_{};
  XImage* image_ = nullptr;
  bool attached_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <command> [args...]\n", argv[0]);
    return 2;
  }
  std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
  if (!display) {
    std::fprintf(stderr, "black frames: no display\n");
    return 1;
  }
  Display* d = display.get();
  XSetWindowBackground(d, DefaultRootWindow(d), kRootColour);
  XClearWindow(d, DefaultRootWindow(d));
  XSync(d, False);
  ScreenGrab grab(d);
  if (!grab.ok()) {
    std::fprintf(stderr, "black frames: cannot read the screen through MIT-SHM\n");
    return 1;
  }

  pid_t child = 0;
  if (posix_spawnp(&child, argv[1], nullptr, nullptr, argv + 1, environ) != 0) {
    std::perror("black frames: cannot start the command");
    return 1;
  }
  const auto start = Clock::now();
  long frames = 0;
  std::vector<double> lengths;
  std::optional<Clock::time_point> run_began;
  Clock::time_point last_black{};
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    const bool black = grab.mostly_black();
    const auto now = Clock::now();
    ++frames;
    if (black) {
      if (!run_began) run_began = now;
      last_black = now;
    } else if (run_began) {
      lengths.push_back(ms_between(*run_began, last_black));
      std::printf("black frames: %.3f s after the start, for %.1f ms\n", ms_between(start, *run_began) / 1000,
                  lengths.back());
      run_began.reset();
    }
  }
  const double span = ms_between(start, Clock::now());
  std::sort(lengths.begin(), lengths.end());
  std::printf("black frames: %zu runs of mostly black frames in %.1f s (%ld frames read, %.2f ms each)",
              lengths.size(), span / 1000, frames, frames > 0 ? span / static_cast<double>(frames) : 0.0);
  if (!lengths.empty())
    std::printf("; median %.1f ms, longest %.1f ms", lengths[lengths.size() / 2], lengths.back());
  std::printf("\n");
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
