// Global hotkeys on X11: passive key grabs on the root window through GDK's own X connection, one for each
// NumLock/CapsLock variant. A press is reported once, on the main thread; repeats of a held key are dropped.
// The release is found by a short-lived thread that polls the keyboard's state for the key itself, because
// once the overlay has the focus the key's release reaches our window, not the root window.
#pragma once

#include <gdk/gdk.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/hotkey_service.hpp"

namespace kestrova::platform {

// Between a press and the end of its hold; main thread only.
struct HoldState {
  bool held = false;
  unsigned long end_serial = 0;  // presses of the key generated before this request serial are repeats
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

 private:
  struct Registration {
    KeyCombination combination;
    unsigned keycode = 0;
    unsigned modifiers = 0;  // X modifier mask without the lock variants
    std::shared_ptr<const HotkeyHandler> handler;
    std::shared_ptr<HoldState> hold;
  };

  static GdkFilterReturn filter(GdkXEvent* xevent, GdkEvent* event, gpointer self);
  void on_key_press(unsigned keycode, unsigned state, std::uint32_t time, unsigned long serial);
  void release_key_grab(std::uint32_t time);
  void watch_release(const Registration& r);
  void start_release_thread(const Registration& r);
  void ungrab(const Registration& r);
  std::vector<unsigned> lock_variants() const;

  GdkDisplay* display_;
  std::string display_name_;
  std::vector<Registration> registrations_;
  std::uint32_t press_being_handled_ = 0;
};

// The X keysym of a W3C UI Events key code that the hotkey parser produces; none for any other code.
std::optional<unsigned long> keysym_of_code(std::string_view code);

}  // namespace kestrova::platform
