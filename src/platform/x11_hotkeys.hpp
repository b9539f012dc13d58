// Global hotkeys on X11: passive key grabs on the root window through GDK's own X connection, one for each
// NumLock/CapsLock variant. A press is reported once, on the main thread; repeats of a held key are dropped.
// The release is found by a short-lived thread that polls the keyboard's state for the key itself, because
// once the overlay has the focus the key's release reaches our window, not the root window. A release that
// does reach one of our windows (key_released) ends the hold at once, ahead of the thread's next look.
//
// While a key handover (key_handover.hpp) holds the keyboard for one of our windows, the keys that are not a
// hotkey's go to it.
#pragma once

#include <gdk/gdk.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/hotkey_service.hpp"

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

// Who holds the keyboard for one of our windows beside the hotkeys' own grabs: a key handover. Every method runs
// on the main thread.
class KeyboardHolder {
 public:
  // While it holds the keyboard, a hotkey's press leaves the grab alone.
  virtual bool holds_keyboard() const = 0;
  // A key event (an XKeyEvent) of our connection that is no hotkey's; true when it became `event`, for one of
  // our windows.
  virtual bool take_key(const void* xkey, GdkEvent* event) = 0;
  // The hold of a hotkey ended.
  virtual void on_hold_ended() = 0;

 protected:
  ~KeyboardHolder() = default;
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

  // `holder` (none: nullptr) stays until it is replaced.
  void set_keyboard_holder(KeyboardHolder* holder) { holder_ = holder; }
  bool any_hotkey_held() const;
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
  // Whether the press was one of a hotkey's (a repeat counts too).
  bool on_key_press(unsigned keycode, unsigned state, std::uint32_t time, unsigned long serial);
  bool is_hotkey(unsigned keycode, unsigned state) const;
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
  KeyboardHolder* holder_ = nullptr;
};

// The X keysym of a W3C UI Events key code that the hotkey parser produces; none for any other code.
std::optional<unsigned long> keysym_of_code(std::string_view code);

}  // namespace kestrova::platform
