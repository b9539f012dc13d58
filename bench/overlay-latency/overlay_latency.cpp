// Overlay latency, as the user sees it: from the XTEST press of Ctrl+Space to the overlay window mapped and its
// content on screen (a pixel over a plain window changes), and from the release to the overlay hidden (the
// pixel is the plain window's again) and the focus back on the plain window, which the overlay page asks for
// when it hears "request-hide". Runs inside scripts/desktop-session while the program runs.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kRuns = 20;
constexpr auto kDeadline = 5s;
constexpr auto kPause = 150ms;  // between runs, so no press is a repeat

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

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

// The top-level window titled "Kestrova" (the overlay), found among the root's children.
Window find_overlay(Display* x) {
  Window root, parent, *children = nullptr;
  unsigned count = 0;
  Window found = None;
  XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count);
  for (unsigned i = 0; i < count && found == None; ++i) {
    char* name = nullptr;
    if (XFetchName(x, children[i], &name) && name != nullptr && std::strcmp(name, "Kestrova") == 0)
      found = children[i];
    if (name != nullptr) XFree(name);
  }
  if (children != nullptr) XFree(children);
  return found;
}

bool viewable(Display* x, Window w) {
  XWindowAttributes a;
  return XGetWindowAttributes(x, w, &a) && a.map_state == IsViewable;
}

unsigned long screen_pixel(Display* x, int px, int py) {
  XImage* image = XGetImage(x, DefaultRootWindow(x), px, py, 1, 1, AllPlanes, ZPixmap);
  unsigned long p = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  return p;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void report(const char* what, const std::vector<double>& v, double target) {
  std::printf("%-36s median %6.1f ms  min %6.1f  max %6.1f  (target <= %.0f ms)\n", what, median(v),
              *std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end()), target);
}

}  // namespace

int main() {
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
  if (!wait_for([&] { return (overlay = find_overlay(x)) != None; })) {
    std::fprintf(stderr, "no overlay window: is the program running?\n");
    return 1;
  }
  const int px = 500, py = 400;  // the middle of the plain window
  wait_for([&] { return screen_pixel(x, px, py) == WhitePixel(x, 0); });
  KeyCode ctrl = XKeysymToKeycode(x, XK_Control_L), space = XKeysymToKeycode(x, XK_space);

  std::vector<double> mapped, shown, back;
  for (int run = 0; run < kRuns; ++run) {
    auto pressed = Clock::now();
    XTestFakeKeyEvent(x, ctrl, True, CurrentTime);
    XTestFakeKeyEvent(x, space, True, CurrentTime);
    XFlush(x);
    if (!wait_for([&] { return viewable(x, overlay); })) {
      std::fprintf(stderr, "run %d: the overlay was not mapped\n", run);
      return 1;
    }
    mapped.push_back(ms_since(pressed));
    if (!wait_for([&] { return screen_pixel(x, px, py) != WhitePixel(x, 0); })) {
      std::fprintf(stderr, "run %d: the overlay did not appear\n", run);
      return 1;
    }
    shown.push_back(ms_since(pressed));
    std::this_thread::sleep_for(kPause);

    auto released = Clock::now();
    XTestFakeKeyEvent(x, space, False, CurrentTime);
    XTestFakeKeyEvent(x, ctrl, False, CurrentTime);
    XFlush(x);
    if (!wait_for([&] {
          return !viewable(x, overlay) && screen_pixel(x, px, py) == WhitePixel(x, 0) && active_window(x) == plain;
        })) {
      std::fprintf(stderr, "run %d: the overlay did not hide and give the focus back\n", run);
      return 1;
    }
    back.push_back(ms_since(released));
    std::this_thread::sleep_for(kPause);
  }
  std::printf("overlay latency over %d runs (Xvfb, openbox)\n", kRuns);
  report("press to overlay mapped", mapped, 50);
  report("press to overlay on screen", shown, 50);
  report("release to hidden and focus back", back, 30);
  XCloseDisplay(x);
  return 0;
}
