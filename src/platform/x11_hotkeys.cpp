#define G_LOG_DOMAIN "kestrova"

#include "platform/x11_hotkeys.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "lib/fatal.hpp"
#include "platform/main_thread.hpp"

namespace kestrova::platform {

namespace {

// How often the release thread looks at the keyboard while a hotkey is held.
constexpr auto kReleasePollInterval = std::chrono::milliseconds(10);

// The service of this process, for the ends of holds posted to the main thread (main thread only).
X11Hotkeys* g_service = nullptr;

// The modifiers that tell combinations apart; the lock modifiers are grabbed in every variant instead.
constexpr unsigned kCombinationMask = ControlMask | ShiftMask | Mod1Mask | Mod4Mask;

unsigned modifier_mask(const Modifiers& m) {
  unsigned mask = 0;
  if (m.control) mask |= ControlMask;
  if (m.shift) mask |= ShiftMask;
  if (m.alt) mask |= Mod1Mask;
  if (m.super) mask |= Mod4Mask;
  return mask;
}

// A broken invariant on the main thread ends the program.
void report_on_main(const HotkeyHandler& handler, HotkeyState state) {
  try {
    handler(state);
  } catch (const std::exception& e) {
    end_fatally(e.what());
  }
}

// Repeats of the key may still wait, unread, in the connection when the release is found. The hold ends on the
// main thread with a round trip: every event generated before it carries a lower request serial, so none of
// them counts as a new press.
void finish_hold(HoldState& hold) {
  Display* x = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  hold.end_serial = NextRequest(x);
  XSync(x, False);
  hold.held = false;
  hold.release.reset();
  g_debug("hotkey hold ended");
  if (g_service != nullptr) g_service->on_hold_ended();
}

void end_hold(std::shared_ptr<HoldState> hold) {
  post_to_main([hold = std::move(hold)] { finish_hold(*hold); });
}

}  // namespace

std::optional<unsigned long> keysym_of_code(std::string_view code) {
  if (code.size() == 4 && code.starts_with("Key") && code[3] >= 'A' && code[3] <= 'Z')
    return XK_a + static_cast<unsigned long>(code[3] - 'A');
  if (code.size() == 6 && code.starts_with("Digit") && code[5] >= '0' && code[5] <= '9')
    return XK_0 + static_cast<unsigned long>(code[5] - '0');
  if (code.size() >= 2 && code[0] == 'F') {
    int n = 0;
    for (char c : code.substr(1)) {
      if (c < '0' || c > '9') return std::nullopt;
      n = n * 10 + (c - '0');
    }
    if (n >= 1 && n <= 12 && code[1] != '0') return XK_F1 + static_cast<unsigned long>(n - 1);
    return std::nullopt;
  }
  if (code == "Space") return XK_space;
  if (code == "Enter") return XK_Return;
  if (code == "Tab") return XK_Tab;
  if (code == "Escape") return XK_Escape;
  if (code == "Delete") return XK_Delete;
  if (code == "Backspace") return XK_BackSpace;
  return std::nullopt;
}

X11Hotkeys::X11Hotkeys(GdkDisplay* display) : display_(display) {
  const char* name = DisplayString(GDK_DISPLAY_XDISPLAY(display));
  display_name_ = name != nullptr ? name : "";
  // Every event of the connection: the hotkeys' presses reach the root window, a handover's keys the window
  // that holds the keyboard.
  gdk_window_add_filter(nullptr, filter, this);
  g_service = this;
}

X11Hotkeys::~X11Hotkeys() {
  g_service = nullptr;
  gdk_window_remove_filter(nullptr, filter, this);
  (void)unregister_all();
}

// The lock modifiers in all their combinations: none, CapsLock, NumLock, both.
std::vector<unsigned> X11Hotkeys::lock_variants() const {
  Display* x = GDK_DISPLAY_XDISPLAY(display_);
  unsigned num_lock = 0;
  KeyCode num_lock_code = XKeysymToKeycode(x, XK_Num_Lock);
  if (XModifierKeymap* map = XGetModifierMapping(x)) {
    for (int mod = 0; mod < 8; ++mod)
      for (int k = 0; k < map->max_keypermod; ++k)
        if (num_lock_code != 0 && map->modifiermap[mod * map->max_keypermod + k] == num_lock_code)
          num_lock = 1u << mod;
    XFreeModifiermap(map);
  }
  std::vector<unsigned> variants{0, LockMask};
  if (num_lock != 0 && num_lock != LockMask) {
    variants.push_back(num_lock);
    variants.push_back(num_lock | LockMask);
  }
  return variants;
}

std::expected<void, std::string> X11Hotkeys::register_hotkey(const KeyCombination& combination,
                                                             HotkeyHandler handler) {
  std::string text = to_hotkey_text(combination);
  Display* x = GDK_DISPLAY_XDISPLAY(display_);
  std::optional<unsigned long> keysym = keysym_of_code(combination.key);
  KeyCode keycode = keysym ? XKeysymToKeycode(x, *keysym) : 0;
  if (keycode == 0) return std::unexpected("The keyboard has no key for the hotkey " + text);
  unsigned modifiers = modifier_mask(combination.modifiers);

  for (const Registration& r : registrations_)
    if (r.keycode == keycode && r.modifiers == modifiers)
      return std::unexpected("The hotkey " + text + " is already registered by Kestrova");

  std::shared_ptr<HoldState> hold;
  for (const Registration& u : unregistered_)
    if (u.keycode == keycode && u.modifiers == modifiers) hold = u.hold;
  if (!hold) hold = std::make_shared<HoldState>();
  Registration r{combination, keycode, modifiers, std::make_shared<const HotkeyHandler>(std::move(handler)),
                 std::move(hold)};
  Window root = DefaultRootWindow(x);
  bool refused = false;
  for (unsigned variant : lock_variants()) {
    // Another client's grab of the same key and modifiers is refused with BadAccess.
    gdk_x11_display_error_trap_push(display_);
    XGrabKey(x, keycode, modifiers | variant, root, False, GrabModeAsync, GrabModeAsync);
    XSync(x, False);
    if (gdk_x11_display_error_trap_pop(display_) != 0) refused = true;
  }
  if (refused) {
    ungrab(r);
    return std::unexpected("The hotkey " + text + " is already taken by another program");
  }
  registrations_.push_back(std::move(r));
  return {};
}

void X11Hotkeys::ungrab(const Registration& r) {
  Display* x = GDK_DISPLAY_XDISPLAY(display_);
  gdk_x11_display_error_trap_push(display_);
  for (unsigned variant : lock_variants()) XUngrabKey(x, r.keycode, r.modifiers | variant, DefaultRootWindow(x));
  XSync(x, False);
  gdk_x11_display_error_trap_pop_ignored(display_);
}

std::expected<void, std::string> X11Hotkeys::unregister_all() {
  for (const Registration& r : registrations_) ungrab(r);
  unregistered_ = std::exchange(registrations_, {});
  return {};
}

GdkFilterReturn X11Hotkeys::filter(GdkXEvent* xevent, GdkEvent* event, gpointer p) {
  auto* self = static_cast<X11Hotkeys*>(p);
  auto* e = static_cast<XEvent*>(xevent);
  if (e->type != KeyPress && e->type != KeyRelease) return GDK_FILTER_CONTINUE;
  // While our client holds the keyboard, the release of a held hotkey comes here.
  if (e->type == KeyRelease) self->key_released(e->xkey.keycode);
  // GDK reads keys as XInput2 events: core key events reach our client only while it holds the keyboard (a
  // hotkey's grab, or a handover's, on the root window or the waiting window). A hotkey pressed meanwhile is
  // still a hotkey; a release of the hotkey itself goes nowhere.
  if (e->type == KeyPress && self->on_key_press(e->xkey.keycode, e->xkey.state, e->xkey.time, e->xkey.serial))
    return GDK_FILTER_REMOVE;
  if (self->holder_ != nullptr && !self->is_hotkey(e->xkey.keycode, e->xkey.state) &&
      self->holder_->take_key(&e->xkey, event))
    return GDK_FILTER_TRANSLATE;
  return GDK_FILTER_CONTINUE;
}

bool X11Hotkeys::is_hotkey(unsigned keycode, unsigned state) const {
  for (const Registration& r : registrations_)
    if (r.keycode == keycode && r.modifiers == (state & kCombinationMask)) return true;
  return false;
}

bool X11Hotkeys::any_hotkey_held() const {
  for (const Registration& r : registrations_)
    if (r.hold->held) return true;
  return false;
}

void X11Hotkeys::on_hold_ended() {
  if (holder_ != nullptr) holder_->on_hold_ended();
}

void X11Hotkeys::key_released(unsigned keycode) {
  auto watched = [&](const Registration& r) { return r.keycode == keycode && r.hold->held && r.hold->release; };
  auto found = std::ranges::find_if(registrations_, watched);
  if (found == registrations_.end()) {
    // A hold that spans a new registration of the shortcuts still ends with its key.
    found = std::ranges::find_if(unregistered_, watched);
    if (found == unregistered_.end()) return;
  }
  std::shared_ptr<HoldState> hold = found->hold;
  std::shared_ptr<ReleaseWatch> release = hold->release;
  if (release->reported.exchange(true)) return;  // the release thread was first
  g_debug("hotkey released on our window");
  report_on_main(*release->handler, HotkeyState::released);
  finish_hold(*hold);
}

bool X11Hotkeys::on_key_press(unsigned keycode, unsigned state, std::uint32_t time, unsigned long serial) {
  for (const Registration& r : registrations_) {
    if (r.keycode != keycode || r.modifiers != (state & kCombinationMask)) continue;
    // A held key repeats its press; only the first counts until the key comes up. Each repeat activates the
    // key grab again, which must go as after the first press, or the letters typed during a long hold would
    // reach the root window instead of the overlay.
    if (r.hold->held || serial < r.hold->end_serial) {
      release_key_grab(time);
      return true;
    }
    r.hold->held = true;
    r.hold->release = std::make_shared<ReleaseWatch>();
    r.hold->release->handler = r.handler;
    std::shared_ptr<const HotkeyHandler> handler = r.handler;
    watch_release(r);
    // The handler may register the shortcuts anew; it uses only its own copy from here on.
    press_being_handled_ = time;
    report_on_main(*handler, HotkeyState::pressed);
    press_being_handled_ = 0;
    release_key_grab(time);
    return true;
  }
  return false;
}

// The key grab that a press activates would keep every key for the root window until the hotkey's key comes
// up; released, the keys typed next (hint letters) go to the window with the focus, the overlay.
void X11Hotkeys::release_key_grab(std::uint32_t time) {
  // A handover holds the keyboard itself (a hotkey's key repeating then activates no grab of its own).
  if (holder_ != nullptr && holder_->holds_keyboard()) return;
  XUngrabKeyboard(GDK_DISPLAY_XDISPLAY(display_), time);
  XFlush(GDK_DISPLAY_XDISPLAY(display_));
}

void X11Hotkeys::watch_release(const Registration& r) {
  try {
    start_release_thread(r);
  } catch (const std::system_error& e) {
    // A thread that cannot be started is a broken invariant; on the main thread it ends the program.
    end_fatally(std::string("cannot start the hotkey release thread: ") + e.what());
  }
}

void X11Hotkeys::start_release_thread(const Registration& r) {
  std::thread([name = display_name_, keycode = r.keycode, release = r.hold->release, hold = r.hold] {
    // A connection of this thread's own: xcb may be used from any thread.
    xcb_connection_t* c = xcb_connect(name.empty() ? nullptr : name.c_str(), nullptr);
    if (xcb_connection_has_error(c) == 0) {
      // Until the key is up, or its release has been seen on one of our windows.
      while (!release->reported.load()) {
        xcb_query_keymap_reply_t* keys = xcb_query_keymap_reply(c, xcb_query_keymap(c), nullptr);
        if (keys == nullptr) break;  // the display is gone
        bool down = (keys->keys[keycode / 8] & (1u << (keycode % 8))) != 0;
        free(keys);
        if (!down) break;
        std::this_thread::sleep_for(kReleasePollInterval);
      }
    }
    xcb_disconnect(c);
    if (release->reported.exchange(true)) return;
    try {
      (*release->handler)(HotkeyState::released);
    } catch (const std::exception&) {
      // A broken invariant ends only this thread.
    }
    end_hold(std::move(hold));
  }).detach();
}

}  // namespace kestrova::platform
