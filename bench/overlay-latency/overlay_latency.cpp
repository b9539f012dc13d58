// Overlay latency, as the user sees it, on the real program in its real engine. Runs inside
// scripts/desktop-session while the program runs, with a configuration of full pages (full_pages.py):
//   - press of Ctrl+Space (XTEST) → the overlay mapped, and → its cells complete: the first frame from which
//     the screen stays as it ends up (no frame differs for kSettle afterwards); the first show of the
//     program's life apart from the later ones;
//   - release → the overlay hidden, the plain window under it visible again and `_NET_ACTIVE_WINDOW` naming
//     the plain window;
//   - page switch (ArrowRight while the hotkey is held) → the new page's cells complete;
//   - a hint letter (A, while held, on a page of two-letter labels) → the highlight complete;
// (The tray and the window manager draw elsewhere on their own; only the overlay's window counts.)
//   - the web process's CPU time (all its threads, in clock ticks of 10 ms) from each press until its cells
//     are complete and settled; and for each switch and hint letter the running time of the web process,
//     its main thread, the program (the UI process) and the X server.
// When the screen is complete comes from the X server's own reports of drawing (DAMAGE) and the screen's
// content after each.
//   kestrova_overlay_latency <web process pid> <program pid> <X server pid>   (0 for any not known)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/shape.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <unistd.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kDefaultRuns = 20;
constexpr auto kDeadline = 10s;
constexpr auto kSettle = 400ms;  // a frame unchanged this long is the finished one
// Between shows: a user's come seconds to minutes apart. Each pause is a series of its own, with fewer runs
// for the longer ones so that the whole run stays a few minutes.
struct Series {
  std::chrono::milliseconds pause;
  int runs;
};
const std::vector<Series> kDefaultPlan = {{3000ms, kDefaultRuns}, {10000ms, 6}, {60000ms, 3}};

// KESTROVA_BENCH_PAUSE_MS (one pause or a comma-separated list) and KESTROVA_BENCH_RUNS (runs per pause).
std::vector<Series> series_plan() {
  const char* runs_text = std::getenv("KESTROVA_BENCH_RUNS");
  const int asked_runs = runs_text != nullptr ? std::atoi(runs_text) : 0;
  std::vector<Series> plan;
  if (const char* pauses = std::getenv("KESTROVA_BENCH_PAUSE_MS"); pauses != nullptr && *pauses != '\0') {
    std::istringstream list(pauses);
    for (std::string item; std::getline(list, item, ',');)
      if (long ms = std::atol(item.c_str()); ms > 0) plan.push_back({std::chrono::milliseconds(ms), kDefaultRuns});
  }
  if (plan.empty()) plan = kDefaultPlan;
  // One run would be the first show alone.
  if (asked_runs > 1)
    for (auto& series : plan) series.runs = asked_runs;
  return plan;
}
// What the user reads: a frame that differs from the final one by at most this many levels in any channel of
// any pixel (a repaint that moves a few pixels by a level or two is not seen).
constexpr int kTolerance = 4;

double ms_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// A positive number from the environment, or the fallback.
int env_number(const char* name, long fallback) {
  const char* text = std::getenv(name);
  int n = text != nullptr ? std::atoi(text) : 0;
  return n > 0 ? n : static_cast<int>(fallback);
}

bool wait_for(const std::function<bool()>& done) {
  auto end = Clock::now() + kDeadline;
  while (!done())
    if (Clock::now() > end) return false;
  return true;
}

Window active_window(Display* x) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  Window w = None;
  if (XGetWindowProperty(x, DefaultRootWindow(x), XInternAtom(x, "_NET_ACTIVE_WINDOW", False), 0, 1, False,
                         XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
      data != nullptr && count == 1)
    w = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
  if (data != nullptr) XFree(data);
  return w;
}

// The overlay's title; KESTROVA_BENCH_WINDOW names another program's window (a floor) to measure instead.
const char* overlay_title() {
  const char* title = std::getenv("KESTROVA_BENCH_WINDOW");
  return title != nullptr && *title != '\0' ? title : "Kestrova";
}

// The window titled "Kestrova" (the overlay), a child of the root or of the window manager's frame.
Window find_overlay(Display* x, Window under, int depth = 0) {
  Window root, parent, *children = nullptr;
  unsigned count = 0;
  Window found = None;
  if (!XQueryTree(x, under, &root, &parent, &children, &count)) return None;
  for (unsigned i = 0; i < count && found == None; ++i) {
    char* name = nullptr;
    if (XFetchName(x, children[i], &name) && name != nullptr && std::strcmp(name, overlay_title()) == 0)
      found = children[i];
    if (name != nullptr) XFree(name);
    if (found == None && depth < 3) found = find_overlay(x, children[i], depth + 1);
  }
  if (children != nullptr) XFree(children);
  return found;
}

// On screen for the user: mapped, and not kept mapped while hidden, which takes its input shape away (the
// bounding shape it keeps then may be whole, under a compositor that draws it with no opacity).
bool viewable(Display* x, Window w) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(x, w, &a) || a.map_state != IsViewable) return false;
  int count = 0, ordering = 0;
  XRectangle* shape = XShapeGetRectangles(x, w, ShapeInput, &count, &ordering);
  if (shape != nullptr) XFree(shape);
  return count > 0;
}

// The window manager's name, as it writes it on its check window.
std::string window_manager(Display* x) {
  auto window_property = [&](Window w, const char* name) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    Window found = None;
    if (XGetWindowProperty(x, w, XInternAtom(x, name, False), 0, 1, False, XA_WINDOW, &type, &format, &count,
                           &after, &data) == Success && data != nullptr && count == 1)
      found = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
    if (data != nullptr) XFree(data);
    return found;
  };
  Window check = window_property(DefaultRootWindow(x), "_NET_SUPPORTING_WM_CHECK");
  std::string name = "no window manager";
  if (check != None) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(x, check, XInternAtom(x, "_NET_WM_NAME", False), 0, 64, False,
                           XInternAtom(x, "UTF8_STRING", False), &type, &format, &count, &after, &data) == Success &&
        data != nullptr)
      name = reinterpret_cast<char*>(data);
    if (data != nullptr) XFree(data);
  }
  std::string cm = "_NET_WM_CM_S" + std::to_string(DefaultScreen(x));
  if (XGetSelectionOwner(x, XInternAtom(x, cm.c_str(), False)) != None) name += ", composited";
  return name;
}

// The screen, read through shared memory, and summed up by a checksum.
// The overlay's shape, property, stacking, mapping or focus change that `e` reports ("frame-shape" and
// "toplevel-..." for its frame's and the other top-level windows'), or nothing for any other event.
std::string window_change(Display* x, Window overlay, int shape_base, const XEvent& e) {
  if (shape_base != 0 && e.type == shape_base + ShapeNotify)
    return reinterpret_cast<const XShapeEvent&>(e).window == overlay ? "shape" : "frame-shape";
  if (e.type == PropertyNotify && e.xproperty.window == overlay) {
    char* name = XGetAtomName(x, e.xproperty.atom);
    std::string what = name != nullptr ? name : "property";
    if (name != nullptr) XFree(name);
    return what;
  }
  if (e.type == ConfigureNotify) {
    if (e.xconfigure.window == overlay) return "configure";
    // The overlay's frame is told apart, with how many mapped top-level windows are above it then.
    Window root = None, parent = None, *kids = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(x, overlay, &root, &parent, &kids, &n)) return "toplevel-configure";
    if (kids != nullptr) XFree(kids);
    if (e.xconfigure.window != parent || parent == root) return "toplevel-configure";
    int above = 0;
    bool past = false;
    if (XQueryTree(x, root, &root, &parent, &kids, &n)) {
      for (unsigned int i = 0; i < n; ++i) {
        XWindowAttributes a;
        if (past && XGetWindowAttributes(x, kids[i], &a) && a.map_state == IsViewable) ++above;
        if (kids[i] == e.xconfigure.window) past = true;
      }
      if (kids != nullptr) XFree(kids);
    }
    return "frame-configure(" + std::to_string(above) + " above)";
  }
  if (e.type == FocusIn || e.type == FocusOut) return e.type == FocusIn ? "focus-in" : "focus-out";
  if (e.type == MapNotify || e.type == UnmapNotify)
    return std::string(e.xany.window == overlay ? "" : "toplevel-") + (e.type == MapNotify ? "map" : "unmap");
  return "";
}

class ScreenFrames {
 public:
  explicit ScreenFrames(Display* x) : x_(x) {
    int s = DefaultScreen(x);
    image_ = XShmCreateImage(x, DefaultVisual(x, s), static_cast<unsigned>(DefaultDepth(x, s)), ZPixmap, nullptr,
                             &shm_, static_cast<unsigned>(DisplayWidth(x, s)),
                             static_cast<unsigned>(DisplayHeight(x, s)));
    shm_.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(image_->bytes_per_line) * image_->height, IPC_CREAT | 0600);
    shm_.shmaddr = image_->data = static_cast<char*>(shmat(shm_.shmid, nullptr, 0));
    shm_.readOnly = False;
    if (shm_.shmid < 0 || shm_.shmaddr == reinterpret_cast<char*>(-1)) {
      std::perror("shared memory for the screen");
      std::exit(1);
    }
    XShmAttach(x, &shm_);
    XSync(x, False);
    shmctl(shm_.shmid, IPC_RMID, nullptr);
  }
  ScreenFrames(const ScreenFrames&) = delete;
  ScreenFrames& operator=(const ScreenFrames&) = delete;

  // Writes the frame last read as a PPM file (to look at what a step drew).
  void dump(const char* path) const {
    std::FILE* f = std::fopen(path, "wb");
    if (f == nullptr) return;
    std::fprintf(f, "P6\n%d %d\n255\n", image_->width, image_->height);
    for (int y = 0; y < image_->height; ++y)
      for (int x = 0; x < image_->width; ++x) {
        unsigned long p = XGetPixel(image_, x, y);
        unsigned char rgb[3] = {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8), static_cast<unsigned char>(p)};
        std::fwrite(rgb, 1, 3, f);
      }
    std::fclose(f);
  }

  // The frame last read, copied.
  std::vector<std::uint32_t> copy() const {
    const auto* p = reinterpret_cast<const std::uint32_t*>(image_->data);
    return {p, p + static_cast<size_t>(image_->bytes_per_line) / 4 * image_->height};
  }

  std::uint64_t checksum() {
    XShmGetImage(x_, DefaultRootWindow(x_), image_, 0, 0, AllPlanes);
    const auto* words = reinterpret_cast<const std::uint64_t*>(image_->data);
    size_t n = static_cast<size_t>(image_->bytes_per_line) * image_->height / 8;
    std::uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < n; ++i) h = (h ^ words[i]) * 1099511628211ull;
    return h;
  }

 private:
  Display* x_;
  XShmSegmentInfo shm_{};
  XImage* image_ = nullptr;
};

// Every drawing into the overlay's window, as the X server reports it (DAMAGE), and what it left on screen:
// a step is complete at the drawing after which the screen stays as it ends up for kSettle. The screen is
// read only after a drawing, so the server is not kept busy by the measuring; drawings that leave the
// screen as it was (the engine sometimes paints the same frame again and again) change nothing.
class Drawings {
 public:
  Drawings(Display* x, Window w) : x_(x), frames_(x) {
    int error_base = 0;
    if (!XDamageQueryExtension(x, &event_base_, &error_base)) {
      std::fprintf(stderr, "the display has no DAMAGE extension\n");
      std::exit(1);
    }
    damage_ = XDamageCreate(x, w, XDamageReportRawRectangles);
    // Under a compositor the window's own drawing is not yet on screen: the compositor's drawing is counted too.
    std::string cm = "_NET_WM_CM_S" + std::to_string(DefaultScreen(x));
    if (XGetSelectionOwner(x, XInternAtom(x, cm.c_str(), False)) != None)
      screen_damage_ = XDamageCreate(x, screen_drawable_ = DefaultRootWindow(x), XDamageReportRawRectangles);
    XSync(x, False);
  }
  Drawings(const Drawings&) = delete;
  Drawings& operator=(const Drawings&) = delete;

  int event_base() const { return event_base_; }
  // While a step's drawings are listed, the overlay's other changes are too (see trace_release).
  void follow_changes(Window overlay) {
    overlay_ = overlay;
    int error_base = 0;
    XShapeQueryExtension(x_, &shape_base_, &error_base);
  }

  // Forgets the drawings reported so far and notes the screen as it is.
  void drain() {
    XSync(x_, False);
    while (XPending(x_) > 0) {
      XEvent e;
      XNextEvent(x_, &e);
    }
    before_ = frames_.checksum();
  }

  struct Settled {
    double first_ms;     // from the start to the first drawing that changed the screen
    double complete_ms;  // from the start to the drawing that left the final screen
    double seen_ms;      // from the start to the drawing after which the screen stays within kTolerance of it
  };

  // Follows the drawings from `start` until the screen has changed and then stayed the same for kSettle.
  std::optional<Settled> settle(Clock::time_point start) {
    std::uint64_t last = before_;
    std::optional<Clock::time_point> first, changed;
    // Every frame that changed the screen, kept to find the one the user reads as the final one.
    std::vector<std::pair<Clock::time_point, std::vector<std::uint32_t>>> kept;
    std::string trace;
    step_start_ = start;
    auto end = start + kDeadline;
    while (Clock::now() < end) {
      bool drawn = false;
      while (XPending(x_) > 0) {
        XEvent e;
        XNextEvent(x_, &e);
        if (e.type == event_base_ + XDamageNotify) {
          drawn = true;
          if (trace_) {
            const auto& d = reinterpret_cast<const XDamageNotifyEvent&>(e);
            char line[96];
            // The compositor's drawing on the screen is marked apart from the window's own.
            std::snprintf(line, sizeof line, " %.0f:%s%dx%d+%d+%d", ms_between(start, Clock::now()),
                          d.drawable == screen_drawable_ ? "screen:" : "", d.area.width, d.area.height, d.area.x, d.area.y);
            trace += line;
          }
        } else if (trace_) {
          trace += noted_change(e);
        }
      }
      auto now = Clock::now();
      if (drawn || poll_) {
        std::uint64_t f = frames_.checksum();
        if (f != last) {
          last = f;
          changed = now;
          if (kept.size() < kKeptFrames) kept.emplace_back(now, frames_.copy());
          if (trace_) trace += "*";
          if (trace_ && kept.size() >= 2) trace += changed_area(kept[kept.size() - 2].second, kept.back().second);
          if (!first) {
            first = now;
            if (dump_ != nullptr) frames_.dump((std::string(dump_) + "-first.ppm").c_str());
          }
        }
      }
      if (changed && now - *changed >= kSettle) {
        if (trace_) std::fprintf(stderr, "%s:%s\n", trace_, trace.c_str());
        if (dump_ != nullptr) frames_.dump((std::string(dump_) + "-final.ppm").c_str());
        return Settled{ms_between(start, *first), ms_between(start, *changed), ms_between(start, seen(kept, *changed))};
      }
      std::this_thread::sleep_for(1ms);
    }
    return std::nullopt;
  }

 private:
  static constexpr size_t kKeptFrames = 24;

  // The first kept frame from which on every frame is within kTolerance of the last one.
  static Clock::time_point seen(const std::vector<std::pair<Clock::time_point, std::vector<std::uint32_t>>>& kept,
                                Clock::time_point last_change) {
    if (kept.empty() || kept.back().first != last_change) return last_change;  // more frames than were kept
    const auto& final_frame = kept.back().second;
    auto close = [&](const std::vector<std::uint32_t>& f) {
      for (size_t i = 0; i < f.size(); ++i) {
        std::uint32_t a = f[i], b = final_frame[i];
        if (a == b) continue;
        for (int shift = 0; shift < 24; shift += 8) {
          int d = static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff);
          if (d > kTolerance || d < -kTolerance) return false;
        }
      }
      return true;
    };
    size_t from = kept.size() - 1;
    while (from > 0 && close(kept[from - 1].second)) --from;
    return kept[from].first;
  }

  // Where frame `b` differs from frame `a`, "[x,y wxh dN]" with N the largest difference in a channel: a
  // frame's change covers the whole window, or only the part a step drew.
  std::string changed_area(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) const {
    const size_t width = static_cast<size_t>(DisplayWidth(x_, DefaultScreen(x_)));
    size_t x0 = width, y0 = SIZE_MAX, x1 = 0, y1 = 0;
    int most = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
      if (a[i] == b[i]) continue;
      x0 = std::min(x0, i % width), x1 = std::max(x1, i % width);
      y0 = std::min(y0, i / width), y1 = std::max(y1, i / width);
      for (int shift = 0; shift < 24; shift += 8) {
        int step = static_cast<int>((a[i] >> shift) & 0xff) - static_cast<int>((b[i] >> shift) & 0xff);
        most = std::max(most, std::abs(step));
      }
    }
    if (y0 == SIZE_MAX) return "";
    char area[96];
    std::snprintf(area, sizeof area, "[%zu,%zu %zux%zu d%d]", x0, y0, x1 - x0 + 1, y1 - y0 + 1, most);
    return area;
  }

  // The overlay's change that `e` reports (window_change), as " ms:name" from the step's start, or nothing.
  std::string noted_change(const XEvent& e) const {
    std::string what = window_change(x_, overlay_, shape_base_, e);
    if (what.empty()) return what;
    char line[128];
    std::snprintf(line, sizeof line, " %.0f:%s", ms_between(step_start_, Clock::now()), what.c_str());
    return line;
  }

  Display* x_;
  Window overlay_ = None;
  int shape_base_ = 0;
  Clock::time_point step_start_;
  ScreenFrames frames_;
  int event_base_ = 0;
  Damage damage_ = 0;
  Damage screen_damage_ = 0;
  Drawable screen_drawable_ = None;
  std::uint64_t before_ = 0;

 public:
  const char* dump_ = nullptr;  // a file name prefix while a step's frames are to be written
  const char* trace_ = nullptr;  // a step's name while its drawings are to be listed (time:size, * a change)
  // KESTROVA_BENCH_POLL: the screen is read every millisecond, whether or not a drawing was reported (a meter
  // that needs no DAMAGE report, to check the reports against; it keeps the X server busier).
  const bool poll_ = std::getenv("KESTROVA_BENCH_POLL") != nullptr;
};

bool white_at(Display* x, int px, int py) {
  XImage* image = XGetImage(x, DefaultRootWindow(x), px, py, 1, 1, AllPlanes, ZPixmap);
  bool white = XGetPixel(image, 0, 0) == WhitePixel(x, DefaultScreen(x));
  XDestroyImage(image);
  return white;
}

// CPU time of a process (all its threads, also those that ended), in milliseconds, from /proc/<pid>/stat.
double process_cpu_ms(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The name in parentheses may hold blanks: the fields are counted after its closing one.
  auto close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  return static_cast<double>(utime + stime) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The same for a process and all its descendants (the program and the engine's processes).
double tree_cpu_ms(int pid) {
  if (pid <= 0) return 0;
  double total = process_cpu_ms(pid);
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task/";
  std::ifstream self(tasks + std::to_string(pid) + "/children");
  for (int child; self >> child;) total += tree_cpu_ms(child);
  return total;
}

// The time each thread of a process has run, in nanoseconds (the scheduler's own count: for the steps inside
// a show, shorter than the clock ticks of /proc/<pid>/stat); only the main thread when asked.
std::map<int, unsigned long long> running_ns(int pid, bool main_only) {
  std::map<int, unsigned long long> threads;
  if (pid <= 0) return threads;
  auto read = [&](int tid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/schedstat");
    unsigned long long ns = 0;
    if (in >> ns) threads[tid] = ns;
  };
  if (main_only) {
    read(pid);
    return threads;
  }
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error))
    read(std::atoi(task.path().filename().c_str()));
  return threads;
}

// The running time of the processes that take part in a step: the web process (all its threads, and its
// main thread alone: the page's style, layout and painting), the program's own (its UI process) and the X
// server. A thread that ends during the step leaves its part out; one that starts counts whole.
struct StepCpu {
  struct Counter {
    const char* name;
    int pid;
    bool main_only;
    std::map<int, unsigned long long> start;
    std::vector<double> ms;
  };
  StepCpu(int web, int ui, int server) {
    for (Counter c : {Counter{"web process", web, false, {}, {}}, Counter{"web main thread", web, true, {}, {}},
                      Counter{"UI process", ui, false, {}, {}}, Counter{"X server", server, false, {}, {}}})
      if (c.pid > 0) counters.push_back(c);
  }
  std::vector<Counter> counters;
  void begin() {
    for (auto& c : counters) c.start = running_ns(c.pid, c.main_only);
  }
  void end() {
    for (auto& c : counters) {
      unsigned long long ns = 0;
      for (auto [tid, now] : running_ns(c.pid, c.main_only)) {
        auto before = c.start.find(tid);
        ns += now - (before != c.start.end() ? before->second : 0);
      }
      c.ms.push_back(static_cast<double>(ns) / 1e6);
    }
  }
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void report(const char* what, const std::vector<double>& v, double target) {
  if (v.empty()) return;
  if (v.size() == 1)
    std::printf("%-44s        %7.1f ms                          (target <= %.0f ms)\n", what, v[0], target);
  else
    std::printf("%-44s median %7.1f ms  min %7.1f  max %7.1f  (target <= %.0f ms)\n", what, median(v),
                *std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end()), target);
}

void tap(Display* x, KeyCode key) {
  XTestFakeKeyEvent(x, key, True, CurrentTime);
  XTestFakeKeyEvent(x, key, False, CurrentTime);
  XFlush(x);
}

// A key pressed and let go, sent to the window itself (with Ctrl down, as the hotkey holds it). For a floor
// program, whose passive grab of the hotkey holds the keyboard on the root window while the hotkey is down:
// typed keys go to that grab and never reach its page. The floor reads core events for this (GTK takes sent
// key events only from core input: GDK_CORE_DEVICE_EVENTS=1).
void send_tap(Display* x, Window w, KeyCode key) {
  for (int type : {KeyPress, KeyRelease}) {
    XEvent e{};
    e.xkey.type = type;
    e.xkey.display = x;
    e.xkey.window = w;
    e.xkey.root = DefaultRootWindow(x);
    e.xkey.subwindow = None;
    e.xkey.time = CurrentTime;
    e.xkey.same_screen = True;
    e.xkey.state = ControlMask;
    e.xkey.keycode = key;
    XSendEvent(x, w, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &e);
  }
  XFlush(x);
}

// Sends the release and lists on standard error what reaches the X server from 50 ms before it on, in
// milliseconds after it: each drawing (the overlay's own, the compositor's on the screen), the shape, property,
// stacking and focus changes of the overlay, its frame's shape, the top-level windows' stacking, and when each
// condition of "hidden and focus back" first holds. Returns the milliseconds until all three held, or nothing.
std::optional<double> trace_release(Display* x, Window overlay, int damage_base, const std::function<void()>& release,
                                    const std::function<bool()>& hidden, const std::function<bool()>& white,
                                    const std::function<bool()>& active) {
  int shape_base = 0, shape_error = 0;
  XShapeQueryExtension(x, &shape_base, &shape_error);
  std::string trace;
  // The drawings before the release show where the compositor's frames fall.
  auto start = Clock::now() + 50ms;
  auto note = [&](const std::string& what) {
    char line[160];
    std::snprintf(line, sizeof line, " %.1f:%s", ms_between(start, Clock::now()), what.c_str());
    trace += line;
  };
  std::optional<double> hidden_at, white_at_ms, active_at, all_at;
  bool released = false;
  auto end = start + kDeadline;
  while (Clock::now() < end) {
    if (!released && Clock::now() >= start) {
      start = Clock::now();
      release();
      released = true;
      trace += " |";
    }
    while (XPending(x) > 0) {
      XEvent e;
      XNextEvent(x, &e);
      if (e.type == damage_base + XDamageNotify) {
        const auto& d = reinterpret_cast<const XDamageNotifyEvent&>(e);
        note(std::string(d.drawable == overlay ? "draw:" : "screen:") + std::to_string(d.area.width) + "x" +
             std::to_string(d.area.height));
      } else if (std::string what = window_change(x, overlay, shape_base, e); !what.empty()) {
        note(what);
      }
    }
    if (released) {
      auto mark = [&](std::optional<double>& at, const std::function<bool()>& holds, const char* name) {
        if (at || !holds()) return;
        at = ms_between(start, Clock::now());
        note(name);
      };
      mark(hidden_at, hidden, "=hidden");
      mark(white_at_ms, white, "=uncovered");
      mark(active_at, active, "=focus-back");
      if (!all_at && hidden_at && white_at_ms && active_at) all_at = std::max({*hidden_at, *white_at_ms, *active_at});
      // A little longer, for the compositor's frames after the last condition.
      if (all_at && ms_between(start, Clock::now()) > *all_at + 30) break;
    }
    std::this_thread::sleep_for(200us);
  }
  std::fprintf(stderr, "release:%s\n", trace.c_str());
  return all_at;
}

}  // namespace

int main(int argc, char** argv) {
  int web_pid = argc > 1 ? std::atoi(argv[1]) : 0;
  int program_pid = argc > 2 ? std::atoi(argv[2]) : 0;
  int server_pid = argc > 3 ? std::atoi(argv[3]) : 0;
  Display* x = XOpenDisplay(nullptr);
  if (x == nullptr) {
    std::fprintf(stderr, "no display\n");
    return 1;
  }
  // A plain white window of another program, with the focus.
  Window plain = XCreateSimpleWindow(x, DefaultRootWindow(x), 200, 200, 600, 400, 0, 0, WhitePixel(x, 0));
  XStoreName(x, plain, "plain window");
  XMapWindow(x, plain);
  XSync(x, False);
  if (!wait_for([&] { return active_window(x) == plain; })) {
    std::fprintf(stderr, "the plain window never got the focus\n");
    return 1;
  }
  Window overlay = None;
  if (!wait_for([&] { return (overlay = find_overlay(x, DefaultRootWindow(x))) != None; })) {
    std::fprintf(stderr, "no overlay window: is the program running?\n");
    return 1;
  }
  Drawings drawings(x, overlay);
  if (std::getenv("KESTROVA_BENCH_TRACE") != nullptr) {
    // For the release's trace: the overlay's changes, and its frame's under a reparenting window manager.
    XSelectInput(x, overlay, PropertyChangeMask | StructureNotifyMask | FocusChangeMask);
    XShapeSelectInput(x, overlay, ShapeNotifyMask);
    Window root = None, parent = None, *kids = nullptr;
    unsigned int n = 0;
    if (XQueryTree(x, overlay, &root, &parent, &kids, &n) && parent != root) {
      XShapeSelectInput(x, parent, ShapeNotifyMask);
      XSelectInput(x, root, SubstructureNotifyMask);
    }
    if (kids != nullptr) XFree(kids);
    drawings.follow_changes(overlay);
  }
  // The pointer rests in a corner, away from every cell, so no hover look enters a frame.
  XTestFakeMotionEvent(x, DefaultScreen(x), DisplayWidth(x, 0) - 1, DisplayHeight(x, 0) - 1, CurrentTime);
  // The middle of the plain window, wherever the window manager placed it.
  int px = 0, py = 0;
  Window child;
  XTranslateCoordinates(x, plain, DefaultRootWindow(x), 300, 200, &px, &py, &child);
  auto plain_shown = [&] { return white_at(x, px, py); };
  if (!wait_for(plain_shown)) {
    std::fprintf(stderr, "the plain window is not on screen at %d, %d\n", px, py);
    return 1;
  }
  KeyCode ctrl = XKeysymToKeycode(x, XK_Control_L), space = XKeysymToKeycode(x, XK_space);
  KeyCode right = XKeysymToKeycode(x, XK_Right), left = XKeysymToKeycode(x, XK_Left);
  KeyCode letter = XKeysymToKeycode(x, XK_a), escape = XKeysymToKeycode(x, XK_Escape);

  const bool tracing = std::getenv("KESTROVA_BENCH_TRACE") != nullptr;
  // A press follows the last release's end, and a release the hint's settling, so each would fall at the same
  // point of the compositor's frame every run, where under a compositor that presents its frames (xfwm4) one
  // point can cost a frame more than another. A user's keys fall anywhere in it: each is delayed by a quarter
  // of a 60 Hz frame more than the last, the releases from run to run and the presses every fourth run, so that
  // 16 runs take every pair. KESTROVA_BENCH_RELEASE_DELAY_MS fixes the release's delay (and presses at one
  // point).
  const std::vector<Series> plan = series_plan();
  const char* first_show_text = std::getenv("KESTROVA_BENCH_FIRST_SHOW_MS");
  const auto kFirstShowAfter =
      std::chrono::milliseconds(first_show_text != nullptr ? std::atol(first_show_text) : 12000);
  const bool fixed_delay = std::getenv("KESTROVA_BENCH_RELEASE_DELAY_MS") != nullptr;
  const auto fixed_release_delay = std::chrono::milliseconds(env_number("KESTROVA_BENCH_RELEASE_DELAY_MS", 0));
  constexpr int kPhases = 4;
  constexpr std::chrono::microseconds kFrame{16667};
  auto release_delay = [&](int run) -> std::chrono::microseconds {
    if (fixed_delay) return fixed_release_delay;
    return kFrame * (run % kPhases) / kPhases;
  };
  auto press_delay = [&](int run) -> std::chrono::microseconds {
    if (fixed_delay) return {};
    return kFrame * (run / kPhases % kPhases) / kPhases;
  };
  // KESTROVA_BENCH_SEND_KEYS: the keys typed while the hotkey is held are sent to the window (a floor).
  const bool send_keys = std::getenv("KESTROVA_BENCH_SEND_KEYS") != nullptr;
  auto type_key = [&](KeyCode key) { send_keys ? send_tap(x, overlay, key) : tap(x, key); };
  // Each series of shows comes after its own pause (KESTROVA_BENCH_PAUSE_MS, a list: 3000,10000,60000 by
  // default); the first show of the program's life is the first series' first run.
  auto measure = [&](std::chrono::milliseconds kPause, int kRuns, bool first_series) -> int {
    auto first = [&](int run) { return first_series && run == 0; };
    int lost = 0;
    std::vector<double> switch_starts, hint_starts;
    std::vector<double> mapped, first_show, shown, back, first_switch, switches, hint, cpu_first, cpu, tree_cpu;
    std::vector<double> first_show_seen, shown_seen, first_switch_seen, switches_seen, hint_seen;
    StepCpu switch_cpu(web_pid, program_pid, server_pid), hint_cpu(web_pid, program_pid, server_pid);
    std::vector<double> back_at[kPhases], shown_seen_at[kPhases];
    // The show whose frames KESTROVA_BENCH_DUMP writes: the sixth unless KESTROVA_BENCH_DUMP_RUN names
    // another (0: the first show of all).
    const char* dump_run_asked = std::getenv("KESTROVA_BENCH_DUMP_RUN");
    const int dump_run = dump_run_asked != nullptr ? std::atoi(dump_run_asked) : 5;
    for (int run = 0; run < kRuns; ++run) {
      // The pause comes before each show: the first of a later series follows the last release by its pause,
      // and the first show of all comes a while after the program drew its overlay ahead
      // (KESTROVA_BENCH_FIRST_SHOW_MS, 12 s unless set), as a user's first show does.
      std::this_thread::sleep_for(first(run) ? kFirstShowAfter : kPause);
      std::this_thread::sleep_for(press_delay(run));
      drawings.drain();
      double cpu_start = process_cpu_ms(web_pid);
      double tree_start = tree_cpu_ms(program_pid);
      auto pressed = Clock::now();
      XTestFakeKeyEvent(x, ctrl, True, CurrentTime);
      XTestFakeKeyEvent(x, space, True, CurrentTime);
      XFlush(x);
      if (!wait_for([&] { return viewable(x, overlay); })) {
        std::fprintf(stderr, "run %d: the overlay was not mapped\n", run);
        return 1;
      }
      mapped.push_back(ms_between(pressed, Clock::now()));
      drawings.dump_ = run == dump_run ? std::getenv("KESTROVA_BENCH_DUMP") : nullptr;
      drawings.trace_ = tracing ? "show" : nullptr;
      auto done = drawings.settle(pressed);
      drawings.dump_ = nullptr;
      if (!done) {
        std::fprintf(stderr, "run %d: the overlay's cells never settled\n", run);
        return 1;
      }
      (first(run) ? first_show : shown).push_back(done->complete_ms);
      (first(run) ? first_show_seen : shown_seen).push_back(done->seen_ms);
      if (!first(run)) shown_seen_at[run / kPhases % kPhases].push_back(done->seen_ms);
      (first(run) ? cpu_first : cpu).push_back(process_cpu_ms(web_pid) - cpu_start);
      if (!first(run)) tree_cpu.push_back(tree_cpu_ms(program_pid) - tree_start);

      // Over to the second page and back, then a hint letter and Escape, all while the hotkey is held. A floor
      // (KESTROVA_BENCH_KEYS=switch) only swaps its page from any key; =hint sends only the hint letter and
      // Escape (to profile one step alone); =none sends no keys.
      const char* keys = std::getenv("KESTROVA_BENCH_KEYS");
      const std::string only = keys != nullptr ? keys : "all";
      std::vector<KeyCode> steps;
      if (only == "all") steps = {right, left};
      if (only == "switch") steps = {right};
      for (KeyCode key : steps) {
        drawings.drain();
        if (!first(run)) switch_cpu.begin();
        auto at = Clock::now();
        type_key(key);
        drawings.trace_ = tracing ? "switch" : nullptr;
        auto switched = drawings.settle(at);
        if (!switched) {
          ++lost;  // the key never showed: the handover of keys to the overlay lost it
          continue;
        }
        if (!first(run)) switch_cpu.end();
        (first(run) && key == right ? first_switch : switches).push_back(switched->complete_ms);
        (first(run) && key == right ? first_switch_seen : switches_seen).push_back(switched->seen_ms);
        if (!first(run)) switch_starts.push_back(switched->first_ms);
      }
      if (only == "all" || only == "hint") {
        drawings.drain();
        hint_cpu.begin();
        auto at = Clock::now();
        type_key(letter);
        drawings.trace_ = tracing ? "hint" : nullptr;
        auto lit = drawings.settle(at);
        drawings.trace_ = nullptr;
        if (lit) {
          hint_cpu.end();
          hint.push_back(lit->complete_ms);
          hint_seen.push_back(lit->seen_ms);
          hint_starts.push_back(lit->first_ms);
          drawings.drain();
          type_key(escape);
          drawings.settle(Clock::now());
        } else {
          ++lost;
        }
      }

      auto release = [&] {
        XTestFakeKeyEvent(x, space, False, CurrentTime);
        XTestFakeKeyEvent(x, ctrl, False, CurrentTime);
        XFlush(x);
      };
      std::this_thread::sleep_for(release_delay(run));
      if (tracing) {
        drawings.drain();
        auto ms = trace_release(x, overlay, drawings.event_base(), release, [&] { return !viewable(x, overlay); },
                                plain_shown, [&] { return active_window(x) == plain; });
        if (!ms) {
          std::fprintf(stderr, "run %d: the overlay did not hide and give the focus back\n", run);
          return 1;
        }
        back.push_back(*ms);
      } else {
        auto released = Clock::now();
        release();
        if (!wait_for([&] { return !viewable(x, overlay) && plain_shown() && active_window(x) == plain; })) {
          std::fprintf(stderr, "run %d: the overlay did not hide and give the focus back (mapped %d, plain shown %d, active 0x%lx)\n",
                       run, viewable(x, overlay), plain_shown(), active_window(x));
          return 1;
        }
        back.push_back(ms_between(released, Clock::now()));
      }
      back_at[run % kPhases].push_back(back.back());
    }
    std::printf("\noverlay latency over %d runs %ld ms apart (%dx%d, Xvfb, %s)\n", kRuns,
                static_cast<long>(kPause.count()), DisplayWidth(x, 0), DisplayHeight(x, 0), window_manager(x).c_str());
    std::printf("(\"as seen\": the screen within %d levels of its final frame; \"exact\": the last change)\n",
                kTolerance);
    report("press -> overlay mapped", mapped, 50);
    report("press -> cells complete as seen, first show", first_show_seen, 100);
    report("press -> cells complete exact, first show", first_show, 100);
    report("press -> cells complete as seen, later shows", shown_seen, 50);
    // Each point of the frame alone: what a user meets varies by this much.
    auto report_phases = [&](const char* step, const std::vector<double> (&at)[kPhases], double target) {
      if (fixed_delay) return;
      for (int phase = 0; phase < kPhases; ++phase) {
        char what[64];
        std::snprintf(what, sizeof what, "  %s %.1f ms later", step,
                      std::chrono::duration<double, std::milli>(kFrame * phase / kPhases).count());
        report(what, at[phase], target);
      }
    };
    report("press -> cells complete exact, later shows", shown, 50);
    report_phases("as seen, press", shown_seen_at, 50);
    report("release -> hidden and focus back", back, 30);
    report_phases("release", back_at, 30);
    report("page switch -> complete as seen, first visit", first_switch_seen, 150);
    report("page switch -> complete exact, first visit", first_switch, 150);
    report("page switch -> complete as seen, later", switches_seen, 150);
    report("page switch -> complete exact, later", switches, 150);
    report("page switch -> first change on screen", switch_starts, 150);
    report("hint letter -> first change on screen", hint_starts, 150);
    report("hint letter -> highlight complete as seen", hint_seen, 150);
    report("hint letter -> highlight complete exact", hint, 150);
    if (lost > 0) std::printf("keys that never showed: %d\n", lost);
    if (web_pid > 0) {
      report("web-process CPU, first show", cpu_first, 30);
      report("web-process CPU per later show", cpu, 30);
    }
    if (program_pid > 0) report("whole tree CPU per later show", tree_cpu, 30);
    // Running time from the key until the step has settled (kSettle after its last drawing).
    for (auto [what, step] : {std::pair{"page switch", &switch_cpu}, std::pair{"hint letter", &hint_cpu}})
      for (const auto& c : step->counters)
        if (!c.ms.empty())
          std::printf("%-44s median %7.1f ms  min %7.1f  max %7.1f\n", (std::string(c.name) + " running, " + what).c_str(),
                      median(c.ms), *std::min_element(c.ms.begin(), c.ms.end()), *std::max_element(c.ms.begin(), c.ms.end()));
    return 0;
  };
  for (std::size_t i = 0; i < plan.size(); ++i)
    if (int failed = measure(plan[i].pause, plan[i].runs, i == 0)) return failed;
  // The display closes with the process, after the screen's shared memory is let go.
  return 0;
}
