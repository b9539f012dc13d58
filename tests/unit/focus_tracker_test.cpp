// The previous-focus tracker against a fake desktop.
#include "lib/focus_tracker.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fake_desktop.hpp"

namespace kestrova {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::DesktopApp;

std::optional<std::uint64_t> remembered(DesktopApp& app) { return app.states().previous_focus->window.copy(); }

TEST(FocusTracker, RemembersTheForegroundWindowWhileTheOverlayIsHidden) {
  DesktopApp app;
  app.set_foreground(7);
  remember_previous_focus(app);
  EXPECT_EQ(remembered(app), 7u);
}

TEST(FocusTracker, RemembersNothingNewWhileTheOverlayIsVisible) {
  DesktopApp app;
  app.set_foreground(7);
  remember_previous_focus(app);
  app.set_visible("main", true);
  app.set_foreground(8);
  remember_previous_focus(app);
  EXPECT_EQ(remembered(app), 7u);
}

TEST(FocusTracker, AFailedVisibilityQueryOrAMissingMainCountsAsHidden) {
  DesktopApp app;
  app.set_visible("main", true);
  app.visibility_fails = true;
  app.set_foreground(7);
  remember_previous_focus(app);
  EXPECT_EQ(remembered(app), 7u);

  DesktopApp without_main;
  without_main.windows = {};
  without_main.set_foreground(9);
  remember_previous_focus(without_main);
  EXPECT_EQ(remembered(without_main), 9u);
}

TEST(FocusTracker, NoForegroundWindowKeepsTheEarlierOne) {
  DesktopApp app;
  app.set_foreground(7);
  remember_previous_focus(app);
  app.set_foreground(std::nullopt);
  remember_previous_focus(app);
  EXPECT_EQ(remembered(app), 7u);
  restore_previous_focus(app);
  EXPECT_THAT(app.take_journal(), ElementsAre("activate 7"));
}

TEST(FocusTracker, RestoreTakesTheWindowSoASecondRestoreDoesNothing) {
  DesktopApp app;
  app.set_foreground(7);
  remember_previous_focus(app);
  restore_previous_focus(app);
  EXPECT_EQ(remembered(app), std::nullopt);
  restore_previous_focus(app);
  EXPECT_THAT(app.take_journal(), ElementsAre("activate 7"));
}

TEST(FocusTracker, RestoreWithoutARememberedWindowBringsNothingForward) {
  DesktopApp app;
  restore_previous_focus(app);
  EXPECT_THAT(app.take_journal(), IsEmpty());
}

}  // namespace
}  // namespace kestrova
