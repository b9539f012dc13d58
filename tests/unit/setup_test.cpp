// The start-up hook, the tray's handlers and the window-event handlers against a fake desktop.
#include "app/setup.hpp"

#include <algorithm>
#include <memory>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fake_desktop.hpp"
#include "lib/overlay_control.hpp"

namespace kestrova {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::DesktopApp;

StartFields start_config(std::optional<bool> onboarding_completed) {
  StartFields c;
  c.hotkey = "Ctrl+Space";
  c.page_hotkeys = std::map<std::string, std::string>{{"a", "Ctrl+Shift+1"}};
  c.onboarding_completed = onboarding_completed;
  return c;
}

TrayIconEvent left(bool down) { return {TrayIconEventKind::click, MouseButton::left, down}; }

// setup_app starts threads that nobody joins, as the program's own app lives until the process ends. An app
// set up here lives as long, or those threads would go on with an app that is gone (and the whole binary,
// run as one process, would crash in a later test).
DesktopApp& app_for_the_process() {
  static auto& apps = *std::make_unique<std::vector<std::unique_ptr<DesktopApp>>>().release();
  return *apps.emplace_back(std::make_unique<DesktopApp>());
}

TEST(SetupApp, RunsItsStepsInOrderAndRegistersTheShortcuts) {
  DesktopApp& app = app_for_the_process();
  auto ok = setup_app(app, {std::nullopt, start_config(true), nullptr});
  ASSERT_TRUE(ok.has_value()) << ok.error();
  EXPECT_THAT(app.take_journal(),
              ElementsAre("fullscreen main", "tray", "listen settings", "listen main", "listen onboarding",
                          "url schemes", R"(emit hotkey-failures {"main":null,"pages":{}})", "hide main"));
  EXPECT_THAT(app.fake_hotkeys.registered(), ElementsAre("Ctrl+Space", "Ctrl+Shift+1"));
  ASSERT_TRUE(app.tray.has_value());
  EXPECT_EQ(app.tray->tooltip, "Kestrova");
  ASSERT_EQ(app.tray->menu.size(), 2u);
  EXPECT_EQ(app.tray->menu[0].id, "settings");
  EXPECT_EQ(app.tray->menu[0].label, "Settings");
  EXPECT_EQ(app.tray->menu[1].id, "quit");
  EXPECT_EQ(app.tray->menu[1].label, "Quit");
  // Settings names the window it opens (its page is made as the menu opens); Quit none.
  EXPECT_EQ(app.tray->menu[0].window, "settings");
  EXPECT_EQ(app.tray->menu[1].window, "");
}

TEST(SetupApp, AConfigurationWithoutOnboardingCompletedRegistersAndShowsNoWindow) {
  DesktopApp& app = app_for_the_process();
  ASSERT_TRUE(setup_app(app, {std::nullopt, start_config(std::nullopt), nullptr}).has_value());
  EXPECT_THAT(app.fake_hotkeys.registered(), ElementsAre("Ctrl+Space", "Ctrl+Shift+1"));
  for (const std::string& entry : app.take_journal()) EXPECT_FALSE(entry.starts_with("show")) << entry;
}

TEST(SetupApp, AFirstStartShowsTheOnboardingWindowAndRegistersNoHotkey) {
  DesktopApp& app = app_for_the_process();
  ASSERT_TRUE(setup_app(app, {std::nullopt, start_config(false), nullptr}).has_value());
  EXPECT_THAT(app.take_journal(),
              ElementsAre("fullscreen main", "tray", "listen settings", "listen main", "listen onboarding",
                          "url schemes", "maximize onboarding", "show onboarding", "focus onboarding", "hide main"));
  EXPECT_THAT(app.fake_hotkeys.calls(), IsEmpty());
}

TEST(SetupApp, AHotkeyTakenElsewhereLeavesTheStartUpGoing) {
  DesktopApp& app = app_for_the_process();
  app.fake_hotkeys.take_elsewhere("Ctrl+Space");
  auto ok = setup_app(app, {std::nullopt, start_config(true), nullptr});
  EXPECT_TRUE(ok.has_value());
  EXPECT_THAT(app.take_journal().back(), "hide main");
}

TEST(SetupApp, ATrayThatCannotBeMadeFailsTheStartUp) {
  DesktopApp& app = app_for_the_process();
  app.tray_failure = "no tray";
  auto ok = setup_app(app, {std::nullopt, start_config(true), nullptr});
  ASSERT_FALSE(ok.has_value());
  EXPECT_EQ(ok.error(), "no tray");
  EXPECT_THAT(app.take_journal(), ElementsAre("fullscreen main", "tray"));
}

TEST(SetupApp, AFailedSchemeRegistrationIsIgnored) {
  DesktopApp& app = app_for_the_process();
  app.scheme_failure = "read-only home";
  EXPECT_TRUE(setup_app(app, {std::nullopt, start_config(true), nullptr}).has_value());
}

TEST(SetupApp, MissingWindowsSkipTheirSteps) {
  DesktopApp& app = app_for_the_process();
  app.windows = {"settings"};
  ASSERT_TRUE(setup_app(app, {std::nullopt, start_config(false), nullptr}).has_value());
  EXPECT_THAT(app.take_journal(), ElementsAre("tray", "listen settings", "url schemes"));
}

TEST(TrayMenu, QuitEndsWithZeroAndSettingsOpensTheSettingsWindow) {
  DesktopApp app;
  on_tray_menu_event(app, "quit");
  EXPECT_THAT(app.take_journal(), ElementsAre("exit 0"));
  on_tray_menu_event(app, "settings");
  EXPECT_THAT(app.take_journal(), ElementsAre("emit pin-changed false", "hide main", "maximize settings",
                                              "show settings", "focus settings"));
  on_tray_menu_event(app, "other");
  EXPECT_THAT(app.take_journal(), IsEmpty());
}

TEST(TrayMenu, TheTraySpecCallsTheMenuHandler) {
  DesktopApp& app = app_for_the_process();
  ASSERT_TRUE(setup_app(app, {std::nullopt, start_config(true), nullptr}).has_value());
  app.take_journal();
  app.tray->on_menu("quit");
  EXPECT_THAT(app.take_journal(), ElementsAre("exit 0"));
}

TEST(TrayIcon, ALeftClickShowsTheOverlayUnpinnedAndItsReleaseKeepsTheRememberedWindow) {
  DesktopApp app;
  app.set_foreground(7);
  on_tray_icon_event(app, left(true));
  EXPECT_THAT(app.take_journal(), ElementsAre("show main", "focus main"));
  EXPECT_EQ(app.states().previous_focus->window.copy(), 7u);
  // The press gave the overlay the focus; the release must not remember the overlay.
  app.set_foreground(99);
  on_tray_icon_event(app, left(false));
  EXPECT_THAT(app.take_journal(), ElementsAre("show main", "focus main"));
  EXPECT_EQ(app.states().previous_focus->window.copy(), 7u);
  EXPECT_FALSE(app.states().pinned->pinned.copy());
  EXPECT_THAT(app.emitted(), IsEmpty());
}

TEST(TrayIcon, OtherButtonsDoubleClicksAndPointerMovesDoNothing) {
  DesktopApp app;
  app.set_foreground(7);
  on_tray_icon_event(app, {TrayIconEventKind::click, MouseButton::right, true});
  on_tray_icon_event(app, {TrayIconEventKind::click, MouseButton::middle, false});
  on_tray_icon_event(app, {TrayIconEventKind::double_click, MouseButton::left, true});
  on_tray_icon_event(app, {TrayIconEventKind::enter, MouseButton::left, true});
  on_tray_icon_event(app, {TrayIconEventKind::move, MouseButton::left, true});
  on_tray_icon_event(app, {TrayIconEventKind::leave, MouseButton::left, true});
  EXPECT_THAT(app.take_journal(), IsEmpty());
  EXPECT_EQ(app.states().previous_focus->window.copy(), std::nullopt);
}

TEST(AuxWindow, ACloseRequestHidesTheWindowInstead) {
  DesktopApp app;
  WindowEvent close{WindowEventKind::close_requested};
  on_aux_window_event(app, "settings", close);
  EXPECT_TRUE(close.prevent_close);
  EXPECT_THAT(app.take_journal(), ElementsAre("hide settings"));
  WindowEvent focus{WindowEventKind::focus_lost};
  on_aux_window_event(app, "settings", focus);
  EXPECT_FALSE(focus.prevent_close);
  EXPECT_THAT(app.take_journal(), IsEmpty());
}

TEST(AuxWindow, TheAttachedHandlersHideTheirOwnWindow) {
  DesktopApp& app = app_for_the_process();
  ASSERT_TRUE(setup_app(app, {std::nullopt, start_config(true), nullptr}).has_value());
  app.take_journal();
  WindowEvent close{WindowEventKind::close_requested};
  app.window_handlers.at("onboarding")(close);
  EXPECT_TRUE(close.prevent_close);
  EXPECT_THAT(app.take_journal(), ElementsAre("hide onboarding"));
}

TEST(AuxWindow, AnUnfinishedOnboardingsFirstCloseStaysToSayHowToComeBackALaterOneCloses) {
  DesktopApp app(config_with(start_config(false)));
  for (const char* expected : {"emit onboarding-close-requested null", "hide onboarding", "hide onboarding"}) {
    WindowEvent close{WindowEventKind::close_requested};
    on_aux_window_event(app, "onboarding", close);
    EXPECT_TRUE(close.prevent_close);
    EXPECT_THAT(app.take_journal(), ElementsAre(expected));
  }
  DesktopApp finished(config_with(start_config(true)));
  WindowEvent close{WindowEventKind::close_requested};
  on_aux_window_event(finished, "onboarding", close);
  EXPECT_THAT(finished.take_journal(), ElementsAre("hide onboarding"));
}

TEST(TrayMenu, SettingsBeforeSetupIsFinishedBringsTheOnboardingBack) {
  DesktopApp app(config_with(start_config(false)));
  on_tray_menu_event(app, "settings");
  EXPECT_THAT(app.take_journal(), ElementsAre("emit pin-changed false", "hide main", "show onboarding",
                                              "unminimize onboarding", "focus onboarding"));
}

TEST(MainWindow, APinnedVisibleOverlayTakesTheFocusBack) {
  DesktopApp app;
  app.set_visible("main", true);
  set_pinned(app, true);
  app.take_journal();
  WindowEvent lost{WindowEventKind::focus_lost};
  on_main_window_event(app, lost);
  EXPECT_THAT(app.take_journal(), ElementsAre("focus main"));
}

TEST(MainWindow, UnpinnedHiddenOrOtherEventsLeaveTheFocusAlone) {
  DesktopApp app;
  app.set_visible("main", true);
  WindowEvent lost{WindowEventKind::focus_lost};
  on_main_window_event(app, lost);  // not pinned
  set_pinned(app, true);
  app.set_visible("main", false);
  on_main_window_event(app, lost);  // not visible
  app.set_visible("main", true);
  app.visibility_fails = true;
  on_main_window_event(app, lost);  // no answer
  app.visibility_fails = false;
  WindowEvent gained{WindowEventKind::focus_gained};
  on_main_window_event(app, gained);
  EXPECT_THAT(app.take_journal(), ElementsAre("emit pin-changed true"));
}

TEST(MainWindow, AStalledPageDoesNotKeepTheOverlayUp) {
  struct Case {
    const char* what;
    WindowEventKind kind;
    bool held, pinned;
    bool hides;
  };
  const Case cases[] = {
      {"Escape", WindowEventKind::escape_on_unresponsive_page, false, false, true},
      {"Escape, pinned", WindowEventKind::escape_on_unresponsive_page, false, true, true},
      {"reported after the release", WindowEventKind::page_unresponsive, false, false, true},
      {"reported while the hotkey is held", WindowEventKind::page_unresponsive, true, false, false},
      {"reported while pinned", WindowEventKind::page_unresponsive, false, true, false},
  };
  for (const Case& c : cases) {
    DesktopApp app;
    app.set_visible("main", true);
    app.states().main_key_held->held.set(c.held);
    app.states().pinned->pinned.set(c.pinned);
    WindowEvent event{c.kind};
    on_main_window_event(app, event);
    const auto journal = app.take_journal();
    EXPECT_EQ(std::find(journal.begin(), journal.end(), "hide main") != journal.end(), c.hides) << c.what;
  }
}

TEST(MainWindow, ACloseRequestHidesTheOverlayUnpinnedAndGivesTheFocusBack) {
  DesktopApp app;
  app.set_foreground(7);
  on_main_hotkey(app, HotkeyState::pressed);
  set_pinned(app, true);
  app.take_journal();
  WindowEvent close{WindowEventKind::close_requested};
  on_main_window_event(app, close);
  EXPECT_TRUE(close.prevent_close);
  EXPECT_THAT(app.take_journal(), ElementsAre("emit pin-changed false", "hide main", "activate 7"));
  EXPECT_FALSE(app.states().pinned->pinned.copy());
}

}  // namespace
}  // namespace kestrova
