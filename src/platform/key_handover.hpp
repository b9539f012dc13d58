// A key handover, for a window of ours just shown and asked to take the focus. The window manager gives it the
// focus only a while after it is mapped (a tenth of a second or more under openbox, more on a busy machine);
// until then the X server sends the keys to the window that had the focus. The handover closes that gap: our
// client holds the keyboard, first on the root window (the hotkey's own grab, made lasting), then, once the
// window is viewable, on the window itself, as GTK's menus do; every key other than a hotkey is handed to the
// window, in order, as GDK would have delivered it there. It lasts while a hotkey is held and, after that,
// until the X focus is in the window, so no key typed meanwhile goes elsewhere whatever the window manager
// does. Held on the window, the grab also makes the X server report the focus to it as gained at the start
// and, at the end, as wherever it went meanwhile, so the window's focus handlers hear what happened during
// the handover.
#pragma once

#include <gdk/gdk.h>

#include "platform/gobject_ptr.hpp"
#include "platform/x11_hotkeys.hpp"

namespace kestrova::platform {

class KeyHandover final : public KeyboardHolder {
 public:
  // `display` is GDK's X11 display and `hotkeys` the service whose holds the handover outlasts; the service
  // outlives the handover. Every method runs on the main thread.
  KeyHandover(GdkDisplay* display, X11Hotkeys& hotkeys);
  ~KeyHandover();
  KeyHandover(const KeyHandover&) = delete;
  KeyHandover& operator=(const KeyHandover&) = delete;

  // Hands the keys typed from now on to `window` (a toplevel of ours, shown and asked to take the focus) while
  // a hotkey is held and then until the focus is in the window; after the hold, 1.5 s at most, so the keyboard
  // is never kept from the user.
  void hand_keys_to(GdkWindow* window);
  // Ends the handover once nothing holds it any more (a focus change, the end of a hold).
  void check();
  void end();
  // The window keys go to while it waits for the focus; none outside a handover.
  GdkWindow* window() const { return window_.get(); }

  bool holds_keyboard() const override { return window_ != nullptr; }
  bool take_key(const void* xkey, GdkEvent* event) override;
  void on_hold_ended() override;

 private:
  enum class FocusPlace { elsewhere, on_window, inside };

  static GdkFilterReturn filter(GdkXEvent* xevent, GdkEvent* event, gpointer self);
  static gboolean on_window_grab_retry(gpointer self);
  static gboolean on_focus_wait(gpointer self);
  static gboolean on_limit(gpointer self);
  bool grab_on_window();
  void start_limit();
  void hand_over(const void* xkey, GdkEvent* event, GdkWindow* window);
  FocusPlace focus_place(GdkWindow* window) const;

  GdkDisplay* display_;
  X11Hotkeys& hotkeys_;
  unsigned long active_window_atom_ = 0;
  GObjectPtr<GdkWindow> window_;
  bool grabbed_on_window_ = false;  // the grab has moved from the root window to the window
  guint window_grab_retry_ = 0;     // tries the grab on the window until it is viewable
  guint limit_ = 0;                 // the timeout that ends a handover the focus never ended
  guint focus_wait_ = 0;            // looks again while the focus is on the window itself
  // Keys the server sent before the handover's end may still wait, unread: those (request serial below
  // `late_serial_`) still go to the window.
  GObjectPtr<GdkWindow> late_window_;
  unsigned long late_serial_ = 0;
};

}  // namespace kestrova::platform
