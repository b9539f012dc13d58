#include "platform/x11_focus.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

namespace kestrova::platform {

std::optional<std::uint64_t> active_window(GdkDisplay* display) {
  Display* x = GDK_DISPLAY_XDISPLAY(display);
  Atom property = gdk_x11_get_xatom_by_name_for_display(display, "_NET_ACTIVE_WINDOW");
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  gdk_x11_display_error_trap_push(display);
  int status = XGetWindowProperty(x, DefaultRootWindow(x), property, 0, 1, False, XA_WINDOW, &type, &format, &count,
                                  &after, &data);
  gdk_x11_display_error_trap_pop_ignored(display);
  std::optional<std::uint64_t> window;
  if (status == Success && type == XA_WINDOW && format == 32 && count == 1 && data != nullptr) {
    // Format 32 items come as longs.
    auto id = static_cast<std::uint64_t>(*reinterpret_cast<unsigned long*>(data));
    if (id != None) window = id;
  }
  if (data != nullptr) XFree(data);
  return window;
}

void activate_window(GdkDisplay* display, std::uint64_t window, std::uint32_t time) {
  Display* x = GDK_DISPLAY_XDISPLAY(display);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = static_cast<Window>(window);
  e.xclient.message_type = gdk_x11_get_xatom_by_name_for_display(display, "_NET_ACTIVE_WINDOW");
  e.xclient.format = 32;
  e.xclient.data.l[0] = 2;  // source indication: a pager, acting for the user
  e.xclient.data.l[1] = static_cast<long>(time);
  e.xclient.data.l[2] = None;
  gdk_x11_display_error_trap_push(display);
  XSendEvent(x, DefaultRootWindow(x), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  XFlush(x);
  gdk_x11_display_error_trap_pop_ignored(display);
}

bool window_has_state(GdkDisplay* display, std::uint64_t window, const char* state) {
  Display* x = GDK_DISPLAY_XDISPLAY(display);
  const Atom wanted = gdk_x11_get_xatom_by_name_for_display(display, state);
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  gdk_x11_display_error_trap_push(display);
  int status = XGetWindowProperty(x, static_cast<Window>(window),
                                  gdk_x11_get_xatom_by_name_for_display(display, "_NET_WM_STATE"), 0, 64, False,
                                  XA_ATOM, &type, &format, &count, &after, &data);
  gdk_x11_display_error_trap_pop_ignored(display);
  bool found = false;
  if (status == Success && type == XA_ATOM && format == 32 && data != nullptr) {
    const auto* atoms = reinterpret_cast<const unsigned long*>(data);
    for (unsigned long i = 0; i < count && !found; ++i) found = atoms[i] == wanted;
  }
  if (data != nullptr) XFree(data);
  return found;
}

}  // namespace kestrova::platform
