// The X11 hotkey service and the foreground window against a real X server (the desktop session), with
// xdotool's XTEST keys as the user's keyboard.
// gtest first: the X11 headers define macros (None, Bool) that clash with its names.
#include <gtest/gtest.h>
// clang-format off
#include <gtk/gtk.h>
#include <gdk/gdkx.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
// clang-format on

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "platform/key_handover.hpp"
#include "platform/x11_focus.hpp"
#include "platform/x11_hotkeys.hpp"

namespace kestrova::platform {
namespace {

using namespace std::chrono_literals;

constexpr auto kDeadline = 5s;

// Turns the main loop until `done` holds or the deadline passes.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds deadline = kDeadline) {
  auto end = std::chrono::steady_clock::now() + deadline;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

// Turns the main loop for a while, for what must not happen.
void pump_for(std::chrono::milliseconds span) {
  pump_until([] { return false; }, span);
}

void xdotool(const std::string& args) {
  ASSERT_EQ(std::system(("xdotool " + args).c_str()), 0) << args;
}

KeyCombination combo(std::string_view text) { return *parse_hotkey(text); }

struct Counts {
  std::atomic<int> pressed{0};
  std::atomic<int> released{0};
  HotkeyHandler handler() {
    return [this](HotkeyState s) { (s == HotkeyState::pressed ? pressed : released)++; };
  }
};

// Ends a hold of Ctrl+Space that counted one press: one release, and the next press counts again.
void release_ctrl_space_and_press_again(Counts& counts) {
  xdotool("keyup space");
  ASSERT_TRUE(pump_until([&] { return counts.released > 0; }));
  xdotool("keyup ctrl");
  pump_for(100ms);
  EXPECT_EQ(counts.pressed, 1);
  EXPECT_EQ(counts.released, 1);
  xdotool("key ctrl+space");
  ASSERT_TRUE(pump_until([&] { return counts.released == 2; }));
  EXPECT_EQ(counts.pressed, 2);
}

// Another client, with an X connection of its own.
struct OtherClient {
  Display* x = XOpenDisplay(nullptr);
  ~OtherClient() { XCloseDisplay(x); }
  bool grab(KeySym sym, unsigned mods) {
    static bool refused;
    refused = false;
    auto old = XSetErrorHandler([](Display*, XErrorEvent* e) {
      if (e->error_code == BadAccess) refused = true;
      return 0;
    });
    XGrabKey(x, XKeysymToKeycode(x, sym), mods, DefaultRootWindow(x), False, GrabModeAsync, GrabModeAsync);
    XSync(x, False);
    XSetErrorHandler(old);
    return !refused;
  }
};

class X11Services : public ::testing::Test {
 protected:
  void TearDown() override {
    // No key stays down for the next test.
    std::system("xdotool keyup ctrl space shift a 2>/dev/null");
  }
  X11Hotkeys hotkeys{gdk_display_get_default()};
  KeyHandover handover{gdk_display_get_default(), hotkeys};
};

TEST_F(X11Services, HoldingTheHotkeyForASecondGivesOnePressAndOneRelease) {
  Counts counts;
  ASSERT_TRUE(hotkeys.register_hotkey(combo("Ctrl+Space"), counts.handler()).has_value());
  xdotool("keydown ctrl+space");
  ASSERT_TRUE(pump_until([&] { return counts.pressed > 0; }));
  // The server repeats a held key; none of the repeats counts.
  pump_for(1000ms);
  EXPECT_EQ(counts.pressed, 1);
  EXPECT_EQ(counts.released, 0);
  release_ctrl_space_and_press_again(counts);
}

TEST_F(X11Services, AHoldGoesOnWhenTheShortcutsAreRegisteredAnewMeanwhile) {
  // A page that saves a migrated configuration at its start registers the shortcuts anew, and the user may be
  // holding the hotkey just then: the key's repeats after that are still repeats of the one press.
  Counts counts;
  ASSERT_TRUE(hotkeys.register_hotkey(combo("Ctrl+Space"), counts.handler()).has_value());
  xdotool("keydown ctrl+space");
  ASSERT_TRUE(pump_until([&] { return counts.pressed > 0; }));
  ASSERT_TRUE(hotkeys.unregister_all().has_value());
  ASSERT_TRUE(hotkeys.register_hotkey(combo("Ctrl+Space"), counts.handler()).has_value());
  pump_for(1000ms);
  EXPECT_EQ(counts.pressed, 1);
  release_ctrl_space_and_press_again(counts);
}

TEST_F(X11Services, TheReleaseWaitsForTheKeyNotItsModifiers) {
  Counts counts;
  ASSERT_TRUE(hotkeys.register_hotkey(combo("Ctrl+Space"), counts.handler()).has_value());
  xdotool("keydown ctrl+space");
  ASSERT_TRUE(pump_until([&] { return counts.pressed > 0; }));
  xdotool("keyup ctrl");
  pump_for(200ms);
  EXPECT_EQ(counts.released, 0);
  xdotool("keyup space");
  EXPECT_TRUE(pump_until([&] { return counts.released > 0; }));
}

TEST_F(X11Services, EveryLockVariantIsGrabbed) {
  Counts counts;
  ASSERT_TRUE(hotkeys.register_hotkey(combo("Ctrl+Space"), counts.handler()).has_value());
  xdotool("key Num_Lock");
  xdotool("key Caps_Lock");
  xdotool("key ctrl+space");
  bool with_both = pump_until([&] { return counts.released == 1; });
  xdotool("key Caps_Lock");
  xdotool("key ctrl+space");
  bool with_num_lock = pump_until([&] { return counts.released == 2; });
  xdotool("key Num_Lock");
  EXPECT_TRUE(with_both);
  EXPECT_TRUE(with_num_lock);
  EXPECT_EQ(counts.pressed, 2);
}

TEST_F(X11Services, OtherCombinationsAreNotReported) {
  Counts counts;
  ASSERT_TRUE(hotkeys.register_hotkey(combo("Ctrl+Space"), counts.handler()).has_value());
  xdotool("key ctrl+shift+space");
  xdotool("key space");
  pump_for(200ms);
  EXPECT_EQ(counts.pressed, 0);
}

TEST_F(X11Services, ACombinationAnotherClientHoldsIsRefusedWithOurText) {
  OtherClient other;
  ASSERT_TRUE(other.grab(XK_k, ControlMask | Mod1Mask));
  Counts counts;
  auto refused = hotkeys.register_hotkey(combo("Ctrl+Alt+K"), counts.handler());
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "The hotkey Ctrl+Alt+K is already taken by another program");
  // Nothing of ours stays grabbed: a second register is refused for the same reason, not as our own.
  EXPECT_EQ(hotkeys.register_hotkey(combo("Ctrl+Alt+K"), counts.handler()).error(),
            "The hotkey Ctrl+Alt+K is already taken by another program");
}

TEST_F(X11Services, ACombinationThisProgramHoldsIsRefusedToo) {
  Counts counts;
  ASSERT_TRUE(hotkeys.register_hotkey(combo("Ctrl+Shift+1"), counts.handler()).has_value());
  auto again = hotkeys.register_hotkey(combo("Shift+Ctrl+1"), counts.handler());
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error(), "The hotkey Ctrl+Shift+1 is already registered by Kestrova");
}

TEST_F(X11Services, UnregisterAllFreesEveryCombination) {
  Counts counts;
  ASSERT_TRUE(hotkeys.register_hotkey(combo("Ctrl+Space"), counts.handler()).has_value());
  ASSERT_TRUE(hotkeys.register_hotkey(combo("Alt+F2"), counts.handler()).has_value());
  ASSERT_TRUE(hotkeys.unregister_all().has_value());
  OtherClient other;
  EXPECT_TRUE(other.grab(XK_space, ControlMask));
  EXPECT_TRUE(other.grab(XK_F2, Mod1Mask | LockMask));
  xdotool("key alt+F2");
  pump_for(100ms);
  EXPECT_EQ(counts.pressed, 0);
}

TEST_F(X11Services, KeysTypedWhileTheHotkeyIsHeldReachTheFocusedWindow) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 300, 200);
  std::string typed;
  g_signal_connect(window, "key-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventKey* e, gpointer p) {
                     if (e->keyval == GDK_KEY_a && (e->state & GDK_CONTROL_MASK) != 0)
                       *static_cast<std::string*>(p) += "a";
                     return FALSE;
                   }),
                   &typed);
  Counts counts;
  ASSERT_TRUE(hotkeys
                  .register_hotkey(combo("Ctrl+Space"),
                                   [&](HotkeyState s) {
                                     counts.handler()(s);
                                     if (s != HotkeyState::pressed) return;
                                     gtk_widget_show(window);
                                     gtk_window_present_with_time(GTK_WINDOW(window), hotkeys.press_being_handled());
                                   })
                  .has_value());
  xdotool("keydown ctrl+space");
  ASSERT_TRUE(pump_until([&] { return counts.pressed > 0 && gtk_window_is_active(GTK_WINDOW(window)); }));
  xdotool("key a");
  EXPECT_TRUE(pump_until([&] { return typed == "a"; }));
  xdotool("keyup space ctrl");
  EXPECT_TRUE(pump_until([&] { return counts.released > 0; }));
  gtk_widget_destroy(window);
}

// The shell hands the key releases its windows get to the service (while one of them has the focus, the
// hotkey's release reaches it). Seen there before the release thread's next look at the keyboard, it ends the
// hold at once, on the main thread; the thread, finding the key up afterwards, reports nothing more.
TEST_F(X11Services, AReleaseSeenOnOurWindowEndsTheHoldThereAndOnce) {
  // The key stays down a while after its release is reported here: no repeat may start a new hold meanwhile.
  struct NoRepeat {
    OtherClient keyboard;
    NoRepeat() { set(AutoRepeatModeOff); }
    ~NoRepeat() { set(AutoRepeatModeDefault); }
    void set(int mode) {
      XKeyboardControl control{};
      control.auto_repeat_mode = mode;
      XChangeKeyboardControl(keyboard.x, KBAutoRepeatMode, &control);
      XSync(keyboard.x, False);
    }
  } no_repeat;
  Counts counts;
  std::atomic<int> released_on_main{0};
  const std::thread::id main = std::this_thread::get_id();
  ASSERT_TRUE(hotkeys
                  .register_hotkey(combo("Ctrl+Space"),
                                   [&](HotkeyState s) {
                                     counts.handler()(s);
                                     if (s == HotkeyState::released && std::this_thread::get_id() == main)
                                       ++released_on_main;
                                   })
                  .has_value());
  const unsigned space = XKeysymToKeycode(GDK_DISPLAY_XDISPLAY(gdk_display_get_default()), XK_space);
  for (int press = 1; press <= 2; ++press) {
    xdotool("keydown ctrl+space");
    ASSERT_TRUE(pump_until([&] { return counts.pressed == press; }));
    hotkeys.key_released(XKeysymToKeycode(GDK_DISPLAY_XDISPLAY(gdk_display_get_default()), XK_a));
    EXPECT_EQ(counts.released, press - 1) << "another key's release ended the hold";
    hotkeys.key_released(space);
    EXPECT_EQ(counts.released, press);
    EXPECT_EQ(released_on_main, press);
    xdotool("keyup space ctrl");
    // The release thread sees the key up within a few of its looks.
    pump_for(200ms);
    EXPECT_EQ(counts.released, press) << "the release was reported twice";
  }
  EXPECT_EQ(counts.pressed, 2);
}

// KWin sets the focus on a window it activates and then offers it WM_TAKE_FOCUS, which GDK answers by moving
// the focus into the window's focus child. A handover that ended in between ungrabbed the keyboard from the
// very window that had the focus; the X server then reported a focus-out of the ungrab, and KWin took the
// overlay shown from the tray for inactive. The handover waits for the focus to move inside.
TEST_F(X11Services, AHandoverEndsOnlyOnceTheFocusIsInsideTheWindow) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget* other = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_show(window);
  ASSERT_TRUE(pump_until([&] { return gtk_window_is_active(GTK_WINDOW(window)); }));
  gtk_widget_show(other);
  gtk_window_present(GTK_WINDOW(other));
  ASSERT_TRUE(pump_until([&] { return gtk_window_is_active(GTK_WINDOW(other)); }));
  GdkWindow* gdk_window = gtk_widget_get_window(window);
  const ::Window xid = GDK_WINDOW_XID(gdk_window);

  // The window manager's side, and a watcher of the window's focus events.
  OtherClient wm;
  XSelectInput(wm.x, xid, FocusChangeMask);
  XSync(wm.x, False);
  handover.hand_keys_to(gdk_window);
  ASSERT_EQ(handover.window(), gdk_window);
  XSetInputFocus(wm.x, xid, RevertToParent, CurrentTime);
  XSync(wm.x, False);
  // What a focus change or the window manager's naming of the active window does.
  handover.check();
  pump_for(50ms);
  EXPECT_EQ(handover.window(), gdk_window) << "ended while the focus was on the window itself";

  XEvent offer{};
  offer.xclient.type = ClientMessage;
  offer.xclient.window = xid;
  offer.xclient.message_type = XInternAtom(wm.x, "WM_PROTOCOLS", False);
  offer.xclient.format = 32;
  offer.xclient.data.l[0] = static_cast<long>(XInternAtom(wm.x, "WM_TAKE_FOCUS", False));
  offer.xclient.data.l[1] = CurrentTime;
  XSendEvent(wm.x, xid, False, NoEventMask, &offer);
  XSync(wm.x, False);
  EXPECT_TRUE(pump_until([&] { return handover.window() == nullptr; }, 1000ms));

  XSync(wm.x, False);
  int ungrab_focus_outs = 0;
  while (XPending(wm.x) > 0) {
    XEvent e;
    XNextEvent(wm.x, &e);
    if (e.type == FocusOut && e.xfocus.window == xid && e.xfocus.mode == NotifyUngrab &&
        e.xfocus.detail == NotifyNonlinear)
      ++ungrab_focus_outs;
  }
  EXPECT_EQ(ungrab_focus_outs, 0) << "the ungrab reported the window's focus as lost";
  gtk_widget_destroy(window);
  gtk_widget_destroy(other);
}

TEST_F(X11Services, TheActiveWindowIsReadAndGivenBack) {
  GtkWidget* first = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget* second = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_show(first);
  ASSERT_TRUE(pump_until([&] { return gtk_window_is_active(GTK_WINDOW(first)); }));
  auto first_id = static_cast<std::uint64_t>(GDK_WINDOW_XID(gtk_widget_get_window(first)));
  // The window manager names the active window shortly after it gave the focus.
  EXPECT_TRUE(pump_until([&] { return active_window(gdk_display_get_default()) == first_id; }));

  gtk_widget_show(second);
  gtk_window_present(GTK_WINDOW(second));
  ASSERT_TRUE(pump_until([&] { return gtk_window_is_active(GTK_WINDOW(second)); }));
  activate_window(gdk_display_get_default(), first_id, 0);
  EXPECT_TRUE(pump_until([&] { return active_window(gdk_display_get_default()) == first_id; }));
  gtk_widget_destroy(first);
  gtk_widget_destroy(second);
}

}  // namespace
}  // namespace kestrova::platform

int main(int argc, char** argv) {
  gdk_set_allowed_backends("x11");
  gtk_init(&argc, &argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
