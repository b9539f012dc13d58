#define G_LOG_DOMAIN "kestrova"

#include "platform/x11_focus.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <vector>

namespace kestrova::platform {

namespace {

// The focus is looked at this often after it was given back, and given up on after so many looks.
constexpr guint kFocusCheckMs = 40;
constexpr int kFocusChecks = 25;
// Asked again after this many looks, then set on the X server after as many again.
constexpr int kFocusAskAgainAt = 3;
constexpr int kFocusSetAt = 6;

// The format-32 items of a window property of the given type, at most `most`; none when it is missing.
std::vector<unsigned long> read_property(GdkDisplay* display, ::Window window, const char* name, Atom wanted_type,
                                         long most) {
  Display* x = GDK_DISPLAY_XDISPLAY(display);
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  gdk_x11_display_error_trap_push(display);
  int status = XGetWindowProperty(x, window, gdk_x11_get_xatom_by_name_for_display(display, name), 0, most, False,
                                  wanted_type, &type, &format, &count, &after, &data);
  gdk_x11_display_error_trap_pop_ignored(display);
  std::vector<unsigned long> items;
  // Format 32 items come as longs.
  if (status == Success && type == wanted_type && format == 32 && data != nullptr)
    items.assign(reinterpret_cast<const unsigned long*>(data), reinterpret_cast<const unsigned long*>(data) + count);
  if (data != nullptr) XFree(data);
  return items;
}

}  // namespace

std::optional<std::uint64_t> active_window(GdkDisplay* display) {
  const auto items =
      read_property(display, DefaultRootWindow(GDK_DISPLAY_XDISPLAY(display)), "_NET_ACTIVE_WINDOW", XA_WINDOW, 1);
  if (items.size() != 1 || items[0] == None) return std::nullopt;
  return static_cast<std::uint64_t>(items[0]);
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
  const Atom wanted = gdk_x11_get_xatom_by_name_for_display(display, state);
  const auto atoms = read_property(display, static_cast<::Window>(window), "_NET_WM_STATE", XA_ATOM, 64);
  return std::ranges::find(atoms, wanted) != atoms.end();
}

void FocusReturn::start(GdkDisplay* display, std::uint64_t window, std::uint32_t time) {
  cancel();
  display_ = display;
  window_ = window;
  checks_ = 0;
  activate_window(display, window, time);
  source_ = g_timeout_add(kFocusCheckMs, on_check, this);
}

void FocusReturn::cancel() {
  if (source_ != 0) g_source_remove(source_);
  source_ = 0;
}

gboolean FocusReturn::on_check(gpointer p) {
  auto* self = static_cast<FocusReturn*>(p);
  const std::optional<std::uint64_t> active = active_window(self->display_);
  ++self->checks_;
  if ((active && *active == self->window_) || self->checks_ >= kFocusChecks) {
    self->source_ = 0;
    return G_SOURCE_REMOVE;
  }
  if (self->checks_ == kFocusAskAgainAt) {
    g_debug("the focus did not go back to window 0x%lx: asked again", static_cast<unsigned long>(self->window_));
    activate_window(self->display_, self->window_, 0);
  } else if (self->checks_ == kFocusSetAt) {
    g_debug("the focus did not go back to window 0x%lx: set on the server", static_cast<unsigned long>(self->window_));
    Display* x = GDK_DISPLAY_XDISPLAY(self->display_);
    gdk_x11_display_error_trap_push(self->display_);
    XSetInputFocus(x, static_cast<::Window>(self->window_), RevertToPointerRoot, CurrentTime);
    XFlush(x);
    // A window gone meanwhile takes nothing: the looks end.
    if (gdk_x11_display_error_trap_pop(self->display_) != 0) {
      self->source_ = 0;
      return G_SOURCE_REMOVE;
    }
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace kestrova::platform
