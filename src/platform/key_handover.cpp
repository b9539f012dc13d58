#include "platform/key_handover.hpp"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <utility>

namespace kestrova::platform {

namespace {

// The longest a key handover keeps the keyboard after the hold when the window manager never gives the
// window the focus.
constexpr guint kHandoverLimitMs = 1500;
// How often the handover tries to move its grab onto the window until the window is viewable.
constexpr guint kWindowGrabRetryMs = 10;
// How often a handover whose window has the focus on itself looks whether it has moved inside.
constexpr guint kFocusWaitMs = 10;

}  // namespace

KeyHandover::KeyHandover(GdkDisplay* display, X11Hotkeys& hotkeys) : display_(display), hotkeys_(hotkeys) {
  GdkWindow* root = gdk_get_default_root_window();
  // A handover ends when the window manager names the waiting window active.
  gdk_window_set_events(root, static_cast<GdkEventMask>(gdk_window_get_events(root) | GDK_PROPERTY_CHANGE_MASK));
  active_window_atom_ = gdk_x11_get_xatom_by_name_for_display(display, "_NET_ACTIVE_WINDOW");
  gdk_window_add_filter(nullptr, filter, this);
  hotkeys_.set_keyboard_holder(this);
}

KeyHandover::~KeyHandover() {
  hotkeys_.set_keyboard_holder(nullptr);
  end();
  gdk_window_remove_filter(nullptr, filter, this);
}

GdkFilterReturn KeyHandover::filter(GdkXEvent* xevent, GdkEvent*, gpointer p) {
  auto* self = static_cast<KeyHandover*>(p);
  auto* e = static_cast<XEvent*>(xevent);
  if (e->type == PropertyNotify && e->xproperty.atom == self->active_window_atom_ && self->window_) self->check();
  return GDK_FILTER_CONTINUE;
}

bool KeyHandover::take_key(const void* xkey, GdkEvent* event) {
  GdkWindow* target = window_.get();
  if (target == nullptr && late_window_ && static_cast<const XKeyEvent*>(xkey)->serial < late_serial_)
    target = late_window_.get();
  if (target == nullptr) return false;
  hand_over(xkey, event, target);
  return true;
}

// The key event as GDK's own translation of a core key event would give it, for the handover's window.
void KeyHandover::hand_over(const void* xkey_in, GdkEvent* event, GdkWindow* window) {
  const auto& xkey = *static_cast<const XKeyEvent*>(xkey_in);
  GdkKeymap* keymap = gdk_keymap_get_for_display(display_);
  event->key.type = xkey.type == KeyPress ? GDK_KEY_PRESS : GDK_KEY_RELEASE;
  // GDK may have set the window the X event names; the event goes to the waiting window instead.
  if (event->any.window != nullptr) g_object_unref(event->any.window);
  event->key.window = GDK_WINDOW(g_object_ref(window));
  event->key.send_event = FALSE;
  event->key.time = xkey.time;
  event->key.state = xkey.state;
  event->key.group = static_cast<guint8>(gdk_x11_keymap_get_group_for_state(keymap, xkey.state));
  event->key.hardware_keycode = static_cast<guint16>(xkey.keycode);
  event->key.keyval = GDK_KEY_VoidSymbol;
  GdkModifierType consumed{};
  gdk_keymap_translate_keyboard_state(keymap, xkey.keycode, static_cast<GdkModifierType>(event->key.state),
                                      event->key.group, &event->key.keyval,
                                      nullptr, nullptr, &consumed);
  auto virtual_state = static_cast<GdkModifierType>(event->key.state & ~static_cast<guint>(consumed));
  gdk_keymap_add_virtual_modifiers(keymap, &virtual_state);
  event->key.state |= virtual_state;
  event->key.is_modifier = gdk_x11_keymap_key_is_modifier(keymap, xkey.keycode) ? 1 : 0;
  GdkDevice* keyboard = gdk_seat_get_keyboard(gdk_display_get_default_seat(display_));
  gdk_event_set_device(event, keyboard);
  gdk_event_set_source_device(event, keyboard);
}

// Where the X input focus is against `window`: elsewhere, on the window itself, or on a window inside it (GDK
// focuses a child window of its toplevels once the window manager offers it the focus).
KeyHandover::FocusPlace KeyHandover::focus_place(GdkWindow* window) const {
  Display* x = GDK_DISPLAY_XDISPLAY(display_);
  ::Window focus = None;
  int revert = 0;
  XGetInputFocus(x, &focus, &revert);
  const ::Window target = GDK_WINDOW_XID(window);
  if (focus == target) return FocusPlace::on_window;
  gdk_x11_display_error_trap_push(display_);
  // A few levels are enough: the toplevel's focus child.
  for (int level = 0; level < 4 && focus != None && focus != PointerRoot; ++level) {
    ::Window root = None, parent = None;
    ::Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(x, focus, &root, &parent, &children, &count) == 0) {
      focus = None;
      break;
    }
    if (children != nullptr) XFree(children);
    focus = parent == root ? None : parent;
    if (focus == target) break;
  }
  gdk_x11_display_error_trap_pop_ignored(display_);
  return focus == target ? FocusPlace::inside : FocusPlace::elsewhere;
}

void KeyHandover::hand_keys_to(GdkWindow* window) {
  Display* x = GDK_DISPLAY_XDISPLAY(display_);
  // A hotkey's own grab, active while its key is down, becomes this grab and no longer ends with the key.
  gdk_x11_display_error_trap_push(display_);
  int status = XGrabKeyboard(x, DefaultRootWindow(x), False, GrabModeAsync, GrabModeAsync, CurrentTime);
  XSync(x, False);
  gdk_x11_display_error_trap_pop_ignored(display_);
  // Another client's grab (an open menu) keeps the keys; the window waits for the focus as before.
  if (status != GrabSuccess) return;
  window_ = ref(window);
  late_window_.reset();
  grabbed_on_window_ = false;
  if (window_grab_retry_ != 0) g_source_remove(window_grab_retry_);
  window_grab_retry_ = grab_on_window() ? 0 : g_timeout_add(kWindowGrabRetryMs, on_window_grab_retry, this);
  if (limit_ != 0) {
    g_source_remove(limit_);
    limit_ = 0;
  }
  // Shown from the tray, nothing is held: the limit runs from now.
  if (!hotkeys_.any_hotkey_held()) start_limit();
}

// The grab moves onto the window itself once it is viewable; a grab of the same client replaces the root's
// at once, so no key falls between the two.
bool KeyHandover::grab_on_window() {
  if (!window_) return true;
  Display* x = GDK_DISPLAY_XDISPLAY(display_);
  gdk_x11_display_error_trap_push(display_);
  int status = XGrabKeyboard(x, GDK_WINDOW_XID(window_.get()), False, GrabModeAsync, GrabModeAsync, CurrentTime);
  XSync(x, False);
  gdk_x11_display_error_trap_pop_ignored(display_);
  grabbed_on_window_ = status == GrabSuccess;
  // Not viewable yet: the root keeps the keyboard and the next try comes shortly.
  return grabbed_on_window_ || status != GrabNotViewable;
}

gboolean KeyHandover::on_window_grab_retry(gpointer p) {
  auto* self = static_cast<KeyHandover*>(p);
  if (!self->grab_on_window()) return G_SOURCE_CONTINUE;
  self->window_grab_retry_ = 0;
  return G_SOURCE_REMOVE;
}

void KeyHandover::start_limit() {
  if (limit_ != 0) g_source_remove(limit_);
  limit_ = g_timeout_add(kHandoverLimitMs, on_limit, this);
}

void KeyHandover::on_hold_ended() {
  if (!window_ || hotkeys_.any_hotkey_held()) return;
  start_limit();
  check();
}

void KeyHandover::check() {
  if (!window_ || hotkeys_.any_hotkey_held()) return;
  switch (focus_place(window_.get())) {
    case FocusPlace::elsewhere:
      return;
    case FocusPlace::inside:
      end();
      return;
    case FocusPlace::on_window:
      // The window manager has set the focus on the window, and GDK moves it into its focus child when it
      // reads the window manager's offer. Ungrabbed before that, from a grab on the very window that has the
      // focus, the X server reports the focus leaving the window and coming back, both marked as the
      // ungrab's: KWin then takes the window for inactive (it heeds that focus-out but ignores such a
      // focus-in), and the overlay shown from the tray is never the active window. So the handover waits for
      // the focus to move inside, or for its limit.
      if (!grabbed_on_window_) {
        end();
      } else if (focus_wait_ == 0) {
        focus_wait_ = g_timeout_add(kFocusWaitMs, on_focus_wait, this);
      }
      return;
  }
}

gboolean KeyHandover::on_focus_wait(gpointer p) {
  auto* self = static_cast<KeyHandover*>(p);
  self->focus_wait_ = 0;
  self->check();
  return G_SOURCE_REMOVE;
}

void KeyHandover::end() {
  if (limit_ != 0) {
    g_source_remove(limit_);
    limit_ = 0;
  }
  if (window_grab_retry_ != 0) {
    g_source_remove(window_grab_retry_);
    window_grab_retry_ = 0;
  }
  if (focus_wait_ != 0) {
    g_source_remove(focus_wait_);
    focus_wait_ = 0;
  }
  if (!window_) return;
  Display* x = GDK_DISPLAY_XDISPLAY(display_);
  // Keys the server sent before the ungrab may still wait, unread; they still go to the window. By now the
  // window has the focus, so the server sends later keys there.
  late_window_ = std::move(window_);
  late_serial_ = NextRequest(x);
  grabbed_on_window_ = false;
  XUngrabKeyboard(x, CurrentTime);
  XFlush(x);
}

gboolean KeyHandover::on_limit(gpointer p) {
  auto* self = static_cast<KeyHandover*>(p);
  self->limit_ = 0;
  self->end();
  return G_SOURCE_REMOVE;
}

}  // namespace kestrova::platform
