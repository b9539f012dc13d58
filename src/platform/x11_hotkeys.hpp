// Global hotkeys on X11: passive key grabs on the root window through GDK's own X connection, one for each
// NumLock/CapsLock variant. A press is reported once, on the main thread; repeats of a held key are dropped.
// The release is found by a short-lived thread that polls the keyboard's state for the key itself, because
// once the overlay has the focus the key's release reaches our window, not the root window. A release that
// does reach one of our windows (key_released) ends the hold at once, ahead of the thread's next look.
//
// The window manager gives a window just shown the focus only a while after it is mapped (a tenth of a
// second or more under openbox, more on a busy machine); until then the X server sends the keys to the window
// that had the focus. A key handover closes that gap: our client holds the keyboard, first on the root window
// (the hotkey's own grab, made lasting), then, once the window is viewable, on the window itself, as GTK's
// menus do; every key other than a hotkey is handed to the window, in order, as GDK would have delivered it
// there. It lasts while a hotkey is held and, after that, until the X focus is in the window, so no key typed
// meanwhile goes elsewhere whatever the window manager does. Held on the window, the grab also makes the X
// server report the focus to it as gained at the start and, at the end, as wherever it went meanwhile, so
// the window's focus handlers hear what happened during the handover.
#pragma once

#include <gdk/gdk.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/hotkey_service.hpp"
#include "platform/gobject_ptr.hpp"

namespace kestrova::platform {

// The release of one press: reported once, by whichever sees it first, the release thread or an event of the
// key coming up on one of our windows.
struct ReleaseWatch {
  std::shared_ptr<const HotkeyHandler> handler;
  std::atomic<bool> reported{false};
};

// Between a press and the end of its hold; main thread only.
struct HoldState {
  bool held = false;
  unsigned long end_serial = 0;  // presses of the key generated before this request serial are repeats
  std::shared_ptr<ReleaseWatch> release;  // of the press being held
};

class X11Hotkeys final : public HotkeyService {
 public:
  // `display` is GDK's X11 display; every method runs on the main thread.
  explicit X11Hotkeys(GdkDisplay* display);
  ~X11Hotkeys() override;

  std::expected<void, std::string> register_hotkey(const KeyCombination& combination,
                                                   HotkeyHandler handler) override;
  std::expected<void, std::string> unregister_all() override;

  // While a press handler runs (main thread): the X server time of that key press, for giving the overlay the
  // focus. 0 otherwise.
  std::uint32_t press_being_handled() const { return press_being_handled_; }

  // Hands the keys typed from now on to `window` (a toplevel of ours, shown and asked to take the focus) while
  // a hotkey is held and then until the focus is in the window; after the hold, 1.5 s at most, so the keyboard
  // is never kept from the user.
  void hand_keys_to(GdkWindow* window);
  // Ends the handover once nothing holds it any more (a focus change, the end of a hold).
  void check_key_handover();
  void end_key_handover();
  GdkWindow* key_handover_window() const { return handover_window_.get(); }
  // The hold of a hotkey ended (main thread).
  void on_hold_ended();
  // A key came up, as an event on one of our windows (the hardware keycode): the hold of that key ends now.
  void key_released(unsigned keycode);

 private:
  struct Registration {
    KeyCombination combination;
    unsigned keycode = 0;
    unsigned modifiers = 0;  // X modifier mask without the lock variants
    std::shared_ptr<const HotkeyHandler> handler;
    std::shared_ptr<HoldState> hold;
  };

  static GdkFilterReturn filter(GdkXEvent* xevent, GdkEvent* event, gpointer self);
  static gboolean on_window_grab_retry(gpointer self);
  bool grab_on_window();
  bool any_hotkey_held() const;
  void start_handover_limit();
  // Whether the press was one of a hotkey's (a repeat counts too).
  bool on_key_press(unsigned keycode, unsigned state, std::uint32_t time, unsigned long serial);
  bool is_hotkey(unsigned keycode, unsigned state) const;
  void hand_over(const void* xkey, GdkEvent* event, GdkWindow* window);
  enum class FocusPlace { elsewhere, on_window, inside };
  FocusPlace focus_place(GdkWindow* window) const;
  static gboolean on_focus_wait(gpointer self);
  static gboolean on_handover_limit(gpointer self);
  void release_key_grab(std::uint32_t time);
  void watch_release(const Registration& r);
  void start_release_thread(const Registration& r);
  void ungrab(const Registration& r);
  std::vector<unsigned> lock_variants() const;

  GdkDisplay* display_;
  std::string display_name_;
  std::vector<Registration> registrations_;
  // The holds of the registrations that unregister_all ended: the same key registered again takes its hold
  // back, so a hold that spans a new registration (the shortcuts registered anew while the key is down) goes
  // on, and its repeats stay repeats.
  std::vector<Registration> unregistered_;
  std::uint32_t press_being_handled_ = 0;
  unsigned long active_window_atom_ = 0;
  GObjectPtr<GdkWindow> handover_window_;  // the window keys go to while it waits for the focus
  bool grabbed_on_window_ = false;         // the grab has moved from the root window to the window
  guint window_grab_retry_ = 0;            // tries the grab on the window until it is viewable
  guint handover_limit_ = 0;               // the timeout that ends a handover the focus never ended
  guint focus_wait_ = 0;                   // looks again while the focus is on the window itself
  // Keys the server sent before the handover's end may still wait, unread: those (request serial below
  // `late_serial_`) still go to the window.
  GObjectPtr<GdkWindow> late_window_;
  unsigned long late_serial_ = 0;
};

// The X keysym of a W3C UI Events key code that the hotkey parser produces; none for any other code.
std::optional<unsigned long> keysym_of_code(std::string_view code);

}  // namespace kestrova::platform
