// Another X client that holds a key combination: grabs it on the root window, prints "grabbed" (or
// "refused") and keeps the grab until its standard input closes.
//   kestrova_grab_key <keysym name> <modifier mask>     e.g. kestrova_grab_key space 4  (Control)
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
bool refused = false;
int on_error(Display*, XErrorEvent* e) {
  if (e->error_code == BadAccess) refused = true;
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <keysym> <modifier mask>\n", argv[0]);
    return 2;
  }
  Display* x = XOpenDisplay(nullptr);
  if (x == nullptr) return 1;
  XSetErrorHandler(on_error);
  KeyCode code = XKeysymToKeycode(x, XStringToKeysym(argv[1]));
  auto mask = static_cast<unsigned>(std::strtoul(argv[2], nullptr, 0));
  XGrabKey(x, code, mask, DefaultRootWindow(x), False, GrabModeAsync, GrabModeAsync);
  XSync(x, False);
  std::puts(refused ? "refused" : "grabbed");
  std::fflush(stdout);
  while (std::getchar() != EOF) {
  }
  XCloseDisplay(x);
  return 0;
}
