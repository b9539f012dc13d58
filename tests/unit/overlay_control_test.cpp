// Shortcut registration, the hotkey handlers and the overlay commands, against a fake desktop.
#include "lib/overlay_control.hpp"

#include <functional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fake_desktop.hpp"

namespace kestrova {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;
using testing::DesktopApp;

// Drives hotkey registration, presses, releases and window commands through a fake desktop, then
// checks two kinds of result. One is the journal, an ordered record of emitted events and window
// calls; the other is the shared state, such as the pin flag, the held main key and the window to
// return to. Taking the journal empties it, so tests take it between steps to see only what the
// next step causes. Order matters in most expectations: events that prepare the page come before
// the overlay shows, and the focus goes back only after it is hidden.
AppConfig config_with(std::string hotkey, std::map<std::string, std::string> page_hotkeys = {}) {
  AppConfig c;
  c.hotkey = std::move(hotkey);
  c.page_hotkeys = std::move(page_hotkeys);
  return c;
}

bool pinned(DesktopApp& app) { return app.states().pinned->pinned.copy(); }
bool main_held(DesktopApp& app) { return app.states().main_key_held->held.copy(); }
// Empty when no window is waiting to get the focus back, which is how the tests tell that the
// memory was used up or dropped.
std::optional<std::uint64_t> remembered(DesktopApp& app) { return app.states().previous_focus->window.copy(); }

// ---- register_shortcuts ----

TEST(RegisterShortcuts, UnregistersFirstThenTheMainHotkeyThenEachPageHotkey) {
  DesktopApp app;
  // The empty text of page-b means no hotkey: it causes neither a register call nor a failure.
  auto ok = register_shortcuts(app, config_with("Ctrl+Space", {{"page-a", "Ctrl+Shift+1"}, {"page-b", ""}}));
  ASSERT_TRUE(ok.has_value()) << ok.error();
  EXPECT_THAT(app.fake_hotkeys.calls(), ElementsAre("unregister all", "register Ctrl+Space", "register Ctrl+Shift+1"));
  EXPECT_THAT(app.fake_hotkeys.registered(), ElementsAre("Ctrl+Space", "Ctrl+Shift+1"));
}

// Takes a copy of the failures kept by the latest registration, so a later one does not change
// what a test holds.
ShortcutFailures failures(DesktopApp& app) { return app.states().shortcuts->failures.copy(); }

TEST(RegisterShortcuts, AFailureTakesNoOtherShortcutDownAndEachIsNamedWithItsReason) {
  struct Case {
    const char* what;
    std::string hotkey;
    std::map<std::string, std::string> pages;
    std::vector<std::string> taken;
    std::vector<std::string> registered;
    std::optional<std::string> main_failure;
    std::map<std::string, std::string> page_failures;
    // The text the caller gets. A main failure is given as the bare reason, a page failure gets a
    // prefix quoting its stored text, and several are joined by line breaks.
    std::string answer;
  };
  const std::string no_key = " names no key combination (a modifier and a key such as Ctrl+Space)";
  // In the last case " ctrl + space" is read as Ctrl+Space, which the main hotkey took a moment
  // earlier, so the page's one is refused as already registered. The message quotes the text as
  // stored, the reason uses the tidy form. Page b then fails for its own reason, and c still gets
  // Alt+K.
  const Case cases[] = {
      {"a main hotkey another program holds",
       "Ctrl+Space", {{"a", "Ctrl+Shift+1"}, {"b", "Ctrl+Shift+2"}}, {"Ctrl+Space"},
       {"Ctrl+Shift+1", "Ctrl+Shift+2"}, "taken by another program: Ctrl+Space", {},
       "taken by another program: Ctrl+Space"},
      {"a main hotkey with a typo",
       "Ctrl+Spcae", {{"a", "Ctrl+Shift+1"}}, {}, {"Ctrl+Shift+1"}, "'Ctrl+Spcae'" + no_key, {},
       "'Ctrl+Spcae'" + no_key},
      {"a page hotkey held elsewhere, between two that work",
       "Ctrl+Space", {{"a", "Ctrl+Shift+1"}, {"b", "Ctrl+Shift+2"}, {"c", "Ctrl+Shift+3"}}, {"Ctrl+Shift+2"},
       {"Ctrl+Space", "Ctrl+Shift+1", "Ctrl+Shift+3"}, std::nullopt,
       {{"b", "taken by another program: Ctrl+Shift+2"}},
       "Failed to register page hotkey 'Ctrl+Shift+2': taken by another program: Ctrl+Shift+2"},
      {"a page hotkey equal to the main hotkey, and one without a key",
       "Ctrl+Space", {{"a", " ctrl + space"}, {"b", "Ctrl+PageUp"}, {"c", "Alt+K"}}, {},
       {"Ctrl+Space", "Alt+K"}, std::nullopt,
       {{"a", "already registered: Ctrl+Space"}, {"b", "'Ctrl+PageUp'" + no_key}},
       "Failed to register page hotkey ' ctrl + space': already registered: Ctrl+Space\n"
       "Failed to register page hotkey 'Ctrl+PageUp': 'Ctrl+PageUp'" + no_key},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DesktopApp app;
    // The combinations must be occupied before registering, since the refusal comes from the
    // register call itself.
    for (const std::string& t : c.taken) app.fake_hotkeys.take_elsewhere(t);
    auto ok = register_shortcuts(app, config_with(c.hotkey, c.pages));
    ASSERT_FALSE(ok.has_value());
    EXPECT_EQ(ok.error(), c.answer);
    EXPECT_EQ(app.fake_hotkeys.registered(), c.registered);
    EXPECT_EQ(failures(app).main, c.main_failure);
    EXPECT_EQ(failures(app).pages, c.page_failures);
  }
}

// A text of blanks counts as empty, so having no main hotkey is a valid choice and the call still
// succeeds.
TEST(RegisterShortcuts, EmptyTextsAreNoFailure) {
  DesktopApp app;
  auto ok = register_shortcuts(app, config_with(" ", {{"a", ""}, {"b", "Alt+K"}}));
  ASSERT_TRUE(ok.has_value()) << ok.error();
  EXPECT_THAT(app.fake_hotkeys.registered(), ElementsAre("Alt+K"));
  EXPECT_TRUE(failures(app).empty());
}

TEST(RegisterShortcuts, TheFailuresAreAnnouncedAndARegistrationThatWorksClearsThem) {
  DesktopApp app;
  app.fake_hotkeys.take_elsewhere("Ctrl+Space");
  // The quote in the page id checks that ids are escaped when they become JSON keys.
  ASSERT_FALSE(register_shortcuts(app, config_with("Ctrl+Space", {{"p\"q", "Ctrl+Shift+"}})).has_value());
  const std::string announced =
      R"x({"main":"taken by another program: Ctrl+Space","pages":{"p\"q":"'Ctrl+Shift+' names no key )x"
      R"x(combination (a modifier and a key such as Ctrl+Space)"}})x";
  EXPECT_THAT(app.take_journal(), ElementsAre("emit hotkey-failures " + announced));
  // The command gives the same text as the event, so a window that opens after the announcement
  // can still learn the failures.
  EXPECT_EQ(get_hotkey_failures(app), announced);

  // Success is announced too, with null and an empty object; without that event a window would go
  // on showing the old failure.
  ASSERT_TRUE(register_shortcuts(app, config_with("Alt+Space")).has_value());
  EXPECT_THAT(app.take_journal(), ElementsAre(R"(emit hotkey-failures {"main":null,"pages":{}})"));
  EXPECT_TRUE(failures(app).empty());
}

// Every page hotkey names the page it is stored for, whatever its digit and wherever the page stands.
TEST(RegisterShortcuts, APageHotkeyNamesItsOwnPageWhateverItsDigit) {
  DesktopApp app;
  ASSERT_TRUE(register_shortcuts(app, config_with("Ctrl+Space", {{"ssh", "Ctrl+Alt+3"}, {"sql", "Ctrl+Shift+4"}}))
                  .has_value());
  // Registering emits a hotkey-failures event of its own, which would otherwise head the next
  // expectation.
  app.take_journal();
  ASSERT_TRUE(app.fake_hotkeys.press("Ctrl+Alt+3"));
  ASSERT_TRUE(app.fake_hotkeys.press("Ctrl+Shift+4"));
  // The first press shows the overlay. No release hides it, so the second press finds it visible
  // and only names its page.
  EXPECT_THAT(app.take_journal(), ElementsAre(R"(emit show-page "ssh")", R"(emit hotkey-held "ssh")", "show main", "focus main",
                                              R"(emit show-page "sql")", R"(emit hotkey-held "sql")"));
}

// Registering on top of a set that could not be cleared is not attempted: the call returns before
// the first register.
TEST(RegisterShortcuts, AFailedUnregisterGivesItsTextAndRegistersNothing) {
  DesktopApp app;
  app.fake_hotkeys.unregister_failure = "the display is gone";
  auto ok = register_shortcuts(app, config_with("Ctrl+Space"));
  ASSERT_FALSE(ok.has_value());
  EXPECT_EQ(ok.error(), "the display is gone");
  EXPECT_THAT(app.fake_hotkeys.calls(), ElementsAre("unregister all"));
}

TEST(RegisterShortcuts, APageHotkeyForADeletedPageStaysRegisteredAndStillNamesItsPage) {
  AppConfig c = config_with("Ctrl+Space", {{"page-gone", "Ctrl+Shift+K"}});
  // Registration goes by page_hotkeys alone and does not check the ids against the pages.
  c.pages = {};  // no page has the id
  DesktopApp app(c);
  ASSERT_TRUE(register_shortcuts(app, c).has_value());
  EXPECT_THAT(app.fake_hotkeys.registered(), ElementsAre("Ctrl+Space", "Ctrl+Shift+K"));
  app.take_journal();
  ASSERT_TRUE(app.fake_hotkeys.press("Ctrl+Shift+K"));
  EXPECT_EQ(app.take_journal().front(), R"(emit show-page "page-gone")");
}

// Ctrl+Shift+1 is not in the second configuration and must be gone, which rests on unregistering
// everything first.
TEST(RegisterShortcuts, EachCallReplacesTheEarlierSet) {
  DesktopApp app;
  ASSERT_TRUE(register_shortcuts(app, config_with("Ctrl+Space", {{"a", "Ctrl+Shift+1"}})).has_value());
  ASSERT_TRUE(register_shortcuts(app, config_with("Alt+Space")).has_value());
  EXPECT_THAT(app.fake_hotkeys.registered(), ElementsAre("Alt+Space"));
}

// ---- on_main_hotkey ----

TEST(MainHotkey, PressShowsTheOverlayOverTheWindowInFront) {
  DesktopApp app;
  // The window in front has to be noted before the overlay shows, because afterwards the overlay
  // itself would be in front.
  app.set_foreground(7);
  on_main_hotkey(app, HotkeyState::pressed);
  EXPECT_TRUE(main_held(app));
  // The page hears first that a held hotkey shows it.
  EXPECT_THAT(app.take_journal(), ElementsAre("emit hotkey-held null", "show main", "focus main"));
  EXPECT_EQ(remembered(app), 7u);
  EXPECT_FALSE(pinned(app));
}

// The core does not hide anything at once, it asks the page. The fallback for a silent page does
// not fire here because the test never lets the wait run out.
TEST(MainHotkey, ReleaseOnlyAsksThePageToHide) {
  DesktopApp app;
  on_main_hotkey(app, HotkeyState::pressed);
  app.take_journal();
  on_main_hotkey(app, HotkeyState::released);
  EXPECT_FALSE(main_held(app));
  EXPECT_THAT(app.take_journal(), ElementsAre("emit request-hide null"));
}

// A release over a page that does not answer hides the overlay from the core, unless the core's own records
// keep it: a pin that reached it first, or a press since. A page that answers hides it itself.
TEST(MainHotkey, ReleaseOverASilentPageHidesTheOverlayFromTheCoreUnlessItStays) {
  // Hiding from the core takes the full route: the pin is dropped, the window hidden, and the
  // focus handed to window 7, which was in front at the press.
  const auto hidden = std::vector<std::string>{"emit pin-changed false", "hide main", "activate 7"};
  const struct {
    const char* what;
    bool page_hotkey;
    bool held_as_stalled;  // the engine already reports the page unresponsive: no wait
    // Runs after the release and before the wait ends; null means that nothing happens in between.
    std::function<void(DesktopApp&)> meanwhile;
    bool answers;
    bool hides;
  } cases[] = {
      {"stalled already", false, true, nullptr, false, true},
      {"silent past the bound", false, false, nullptr, false, true},
      {"a page hotkey's release, silent", true, false, nullptr, false, true},
      {"answers in time", false, false, nullptr, true, false},
      {"pinned before the bound", false, false, [](DesktopApp& a) { set_pinned(a, true); }, false, false},
      {"pressed again before the bound", false, false,
       [](DesktopApp& a) { on_main_hotkey(a, HotkeyState::pressed); }, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DesktopApp app;
    app.set_foreground(7);
    if (c.page_hotkey) on_page_hotkey(app, "p1", HotkeyState::pressed);
    else on_main_hotkey(app, HotkeyState::pressed);
    // Set after the press, so the overlay shows normally and only the release meets a stalled
    // page.
    app.page_responsive = !c.held_as_stalled;
    app.take_journal();
    if (c.page_hotkey) on_page_hotkey(app, "p1", HotkeyState::released);
    else on_main_hotkey(app, HotkeyState::released);
    if (c.meanwhile) c.meanwhile(app);
    // Either lets the pending waits run out, or drops them, which stands for a page that answered
    // in time.
    if (!c.answers) app.page_stays_silent();
    else app.silence_waits.clear();
    auto journal = app.take_journal();
    EXPECT_EQ(journal.front(), "emit request-hide null");
    journal.erase(journal.begin());
    // Pinning and pressing add events of their own to the journal, so for those cases only the
    // absence of a hide is checked. The others must match exactly, which also rules out hiding
    // twice.
    if (c.meanwhile) {
      EXPECT_THAT(journal, ::testing::Not(::testing::Contains("hide main")));
    } else {
      EXPECT_EQ(journal, c.hides ? hidden : std::vector<std::string>{});
    }
  }
}

// The pin event comes before the show, so the page already knows it is pinned when it appears.
TEST(MainHotkey, PinOnShowPinsBeforeTheOverlayShows) {
  AppConfig c;
  c.pin_enabled = true;
  DesktopApp app(c);
  on_main_hotkey(app, HotkeyState::pressed);
  EXPECT_THAT(app.take_journal(), ElementsAre("emit hotkey-held null", "emit pin-changed true", "show main", "focus main"));
  EXPECT_TRUE(pinned(app));
  // The release still asks; the page ignores it while pinned.
  on_main_hotkey(app, HotkeyState::released);
  EXPECT_THAT(app.take_journal(), ElementsAre("emit request-hide null"));
}

TEST(MainHotkey, PressOnAPinnedOverlayClosesItAndGivesTheFocusBack) {
  DesktopApp app;
  app.set_foreground(7);
  on_main_hotkey(app, HotkeyState::pressed);
  set_pinned(app, true);
  // Lets go of the key that opened the overlay. The pin keeps it up, so the next press is a new
  // one on a pinned overlay.
  on_main_hotkey(app, HotkeyState::released);
  app.take_journal();

  on_main_hotkey(app, HotkeyState::pressed);
  EXPECT_THAT(app.take_journal(), ElementsAre("emit pin-changed false", "hide main", "activate 7"));
  EXPECT_FALSE(pinned(app));
  // The key counts as held even though this press closed the overlay, and the release below clears
  // it.
  EXPECT_TRUE(main_held(app));
  // The remembered window is spent once it has been activated, so a later hide cannot pull it
  // forward again.
  EXPECT_EQ(remembered(app), std::nullopt);
  // Its release asks nothing: a late hide from the page would close the next show.
  on_main_hotkey(app, HotkeyState::released);
  EXPECT_THAT(app.take_journal(), IsEmpty());
  EXPECT_FALSE(main_held(app));
  // The next hold is an ordinary one again.
  on_main_hotkey(app, HotkeyState::pressed);
  on_main_hotkey(app, HotkeyState::released);
  EXPECT_THAT(app.take_journal(),
              ElementsAre("emit hotkey-held null", "show main", "focus main", "emit request-hide null"));
}

// The press stops before recording anything: even the held flag stays down, so the release has
// nothing to undo.
TEST(MainHotkey, WithoutAMainWindowNothingHappens) {
  DesktopApp app;
  app.windows = {"settings", "onboarding"};
  on_main_hotkey(app, HotkeyState::pressed);
  on_main_hotkey(app, HotkeyState::released);
  EXPECT_THAT(app.take_journal(), IsEmpty());
  EXPECT_FALSE(main_held(app));
}

TEST(MainHotkey, ASecondPressWhileVisibleKeepsTheFirstRememberedWindow) {
  DesktopApp app;
  app.set_foreground(7);
  on_main_hotkey(app, HotkeyState::pressed);
  on_main_hotkey(app, HotkeyState::released);
  // The earlier release only asked the page to hide, so the overlay is still visible. Noting the
  // front window again would replace 7 by 99, and the focus would later go to the wrong place.
  app.set_foreground(99);  // the overlay itself, say
  on_main_hotkey(app, HotkeyState::pressed);
  EXPECT_EQ(remembered(app), 7u);
}

// ---- on_page_hotkey ----

TEST(PageHotkey, PressNamesThePageBeforeShowing) {
  DesktopApp app;
  app.set_foreground(7);
  on_page_hotkey(app, "page-a", HotkeyState::pressed);
  EXPECT_THAT(app.take_journal(), ElementsAre(R"(emit show-page "page-a")", R"(emit hotkey-held "page-a")", "show main", "focus main"));
  EXPECT_EQ(remembered(app), 7u);
  // A page hotkey leaves the main key's flag alone; the flag decides later whether a page release
  // may ask for hiding.
  EXPECT_FALSE(main_held(app));
}

// Unlike the main hotkey, a page hotkey does not close a pinned overlay: it switches the page and
// leaves the pin.
TEST(PageHotkey, PressOnAVisibleOverlayOnlyNamesThePage) {
  DesktopApp app;
  app.set_visible("main", true);
  set_pinned(app, true);
  app.take_journal();
  on_page_hotkey(app, "page-a", HotkeyState::pressed);
  EXPECT_THAT(app.take_journal(), ElementsAre(R"(emit show-page "page-a")", R"(emit hotkey-held "page-a")"));
  EXPECT_TRUE(pinned(app));
}

// Taking the unknown state as hidden means the press still shows the overlay; taking it as visible
// could leave the user with nothing on screen.
TEST(PageHotkey, AFailedVisibilityQueryCountsAsHidden) {
  DesktopApp app;
  app.visibility_fails = true;
  on_page_hotkey(app, "page-a", HotkeyState::pressed);
  EXPECT_THAT(app.take_journal(), ElementsAre(R"(emit show-page "page-a")", R"(emit hotkey-held "page-a")", "show main", "focus main"));
}

TEST(PageHotkey, PinOnShowPinsOnAPress) {
  AppConfig c;
  c.pin_enabled = true;
  DesktopApp app(c);
  on_page_hotkey(app, "page-a", HotkeyState::pressed);
  EXPECT_THAT(app.take_journal(),
              ElementsAre(R"(emit show-page "page-a")", R"(emit hotkey-held "page-a")", "emit pin-changed true", "show main", "focus main"));
}

// With both keys down, letting go of the page key must not hide an overlay that the main key still
// holds. The request goes out once the main key is up too. The first release here has no press
// before it and asks all the same.
TEST(PageHotkey, ReleaseAsksToHideOnlyWhileTheMainHotkeyIsUp) {
  DesktopApp app;
  on_page_hotkey(app, "page-a", HotkeyState::released);
  EXPECT_THAT(app.take_journal(), ElementsAre("emit request-hide null"));

  on_main_hotkey(app, HotkeyState::pressed);
  on_page_hotkey(app, "page-a", HotkeyState::pressed);
  app.take_journal();
  on_page_hotkey(app, "page-a", HotkeyState::released);
  EXPECT_THAT(app.take_journal(), IsEmpty());
  on_main_hotkey(app, HotkeyState::released);
  EXPECT_THAT(app.take_journal(), ElementsAre("emit request-hide null"));
}

// The main press has already made the overlay visible, so there is no second show or focus.
TEST(PageHotkey, PressWhileTheMainHotkeyIsHeldOnlyNamesThePage) {
  DesktopApp app;
  on_main_hotkey(app, HotkeyState::pressed);
  app.take_journal();
  on_page_hotkey(app, "page-a", HotkeyState::pressed);
  EXPECT_THAT(app.take_journal(), ElementsAre(R"(emit show-page "page-a")", R"(emit hotkey-held "page-a")"));
}

TEST(PageHotkey, WithoutAMainWindowNothingHappens) {
  DesktopApp app;
  app.windows = {};
  on_page_hotkey(app, "page-a", HotkeyState::pressed);
  on_page_hotkey(app, "page-a", HotkeyState::released);
  EXPECT_THAT(app.take_journal(), IsEmpty());
}

// There is no release between the presses, so the second finds the overlay visible and must not
// note window 99.
TEST(PageHotkey, TwoPressesWhileVisibleKeepTheWindowOfTheFirst) {
  DesktopApp app;
  app.set_foreground(7);
  on_page_hotkey(app, "page-a", HotkeyState::pressed);
  app.set_foreground(99);
  on_page_hotkey(app, "page-a", HotkeyState::pressed);
  EXPECT_EQ(remembered(app), 7u);
}

// ---- the commands ----

TEST(SetPinned, OnlySetsTheFlagAndAnnouncesIt) {
  // No window is shown or hidden by pinning, and the event goes out for both values.
  DesktopApp app;
  set_pinned(app, true);
  EXPECT_TRUE(pinned(app));
  EXPECT_THAT(app.take_journal(), ElementsAre("emit pin-changed true"));
  set_pinned(app, false);
  EXPECT_FALSE(pinned(app));
  EXPECT_THAT(app.take_journal(), ElementsAre("emit pin-changed false"));
}

TEST(HideOverlay, UnpinsHidesAndGivesTheFocusBack) {
  DesktopApp app;
  app.set_foreground(7);
  on_main_hotkey(app, HotkeyState::pressed);
  set_pinned(app, true);
  app.take_journal();
  hide_overlay(app);
  EXPECT_THAT(app.take_journal(), ElementsAre("emit pin-changed false", "hide main", "activate 7"));
  EXPECT_FALSE(pinned(app));
}

// The second call repeats the unpin event and the hide, which do no harm, but finds no remembered
// window and activates nothing.
TEST(HideOverlay, TwiceGivesTheFocusBackOnlyOnce) {
  DesktopApp app;
  app.set_foreground(7);
  on_main_hotkey(app, HotkeyState::pressed);
  app.take_journal();
  hide_overlay(app);
  EXPECT_THAT(app.take_journal(), ElementsAre("emit pin-changed false", "hide main", "activate 7"));
  hide_overlay(app);
  EXPECT_THAT(app.take_journal(), ElementsAre("emit pin-changed false", "hide main"));
}

TEST(HideOverlay, WithoutAMainWindowStillGivesTheFocusBack) {
  DesktopApp app;
  // Set directly, because a press without a main window would not record one.
  app.states().previous_focus->window.set(7);
  app.windows = {};
  hide_overlay(app);
  EXPECT_THAT(app.take_journal(), ElementsAre("emit pin-changed false", "activate 7"));
}

TEST(OpenSettings, LeavesTheOverlayForTheSettingsWindowForgettingTheRememberedWindow) {
  DesktopApp app;
  app.set_foreground(7);
  on_main_hotkey(app, HotkeyState::pressed);
  set_pinned(app, true);
  app.take_journal();
  // Window 7 is forgotten rather than activated, since giving it the focus would take it from the
  // settings window. The later hide proves it: no activate follows.
  open_settings(app);
  EXPECT_THAT(app.take_journal(), ElementsAre("emit pin-changed false", "hide main", "maximize settings",
                                              "show settings", "focus settings"));
  EXPECT_EQ(remembered(app), std::nullopt);
  hide_overlay(app);
  EXPECT_THAT(app.take_journal(), ElementsAre("emit pin-changed false", "hide main"));
}

// The new text is only tried out. The page hotkeys come from the stored configuration, whose main
// hotkey stays Ctrl+Space until something else saves the change.
TEST(UpdateHotkey, RegistersTheNewMainHotkeyWithTheCurrentPageHotkeysAndChangesNoState) {
  AppConfig c = config_with("Ctrl+Space", {{"a", "Ctrl+Shift+1"}});
  DesktopApp app(c);
  auto ok = update_hotkey(app, "Alt+Q");
  ASSERT_TRUE(ok.has_value()) << ok.error();
  EXPECT_THAT(app.fake_hotkeys.registered(), ElementsAre("Alt+Q", "Ctrl+Shift+1"));
  EXPECT_EQ(app.states().config->config.copy().hotkey, "Ctrl+Space");
}

TEST(UpdateHotkey, ATextWithoutAKeyAnswersWhyAndKeepsTheStoredHotkeyInUse) {
  DesktopApp app(config_with("Ctrl+Space", {{"a", "Ctrl+Shift+1"}}));
  auto ok = update_hotkey(app, "Ctrl+");
  ASSERT_FALSE(ok.has_value());
  EXPECT_EQ(ok.error(), "'Ctrl+' names no key combination (a modifier and a key such as Ctrl+Space)");
  // Nothing was registered before the call, so these come from the fallback: after the main hotkey
  // is refused, the stored configuration is registered anew.
  EXPECT_THAT(app.fake_hotkeys.registered(), ElementsAre("Ctrl+Space", "Ctrl+Shift+1"));
}

TEST(UpdateHotkey, ACombinationTakenElsewhereAnswersTheServiceTextAndKeepsTheStoredHotkeyInUse) {
  DesktopApp app(config_with("Ctrl+Space", {{"a", "Ctrl+Shift+1"}}));
  // Puts the stored set in place first, so the test covers losing working hotkeys and getting them
  // back.
  ASSERT_TRUE(register_shortcuts(app, app.states().config->config.copy()).has_value());
  app.fake_hotkeys.take_elsewhere("Alt+Q");
  (void)app.take_journal();
  auto ok = update_hotkey(app, "Alt+Q");
  ASSERT_FALSE(ok.has_value());
  EXPECT_EQ(ok.error(), "taken by another program: Alt+Q");
  EXPECT_THAT(app.fake_hotkeys.registered(), ElementsAre("Ctrl+Space", "Ctrl+Shift+1"));
  // The windows hear the refusal, then that every stored hotkey works again.
  EXPECT_THAT(app.take_journal(),
              ElementsAre(R"(emit hotkey-failures {"main":"taken by another program: Alt+Q","pages":{}})",
                          R"(emit hotkey-failures {"main":null,"pages":{}})"));
}

// Only a refused main hotkey brings the stored set back. Here Alt+Q itself works, so it stays
// although the answer is a failure, and a caller cannot take a failure to mean that the old hotkey
// is in use.
TEST(UpdateHotkey, APageHotkeyThatFailsLeavesTheNewMainHotkeyInUse) {
  DesktopApp app(config_with("Ctrl+Space", {{"a", "Ctrl+Shift+1"}}));
  app.fake_hotkeys.take_elsewhere("Ctrl+Shift+1");
  auto ok = update_hotkey(app, "Alt+Q");
  ASSERT_FALSE(ok.has_value());
  EXPECT_THAT(app.fake_hotkeys.registered(), ElementsAre("Alt+Q"));
}

TEST(CompleteOnboarding, HidesAndClosesTheOnboardingWindowThenRegistersTheCurrentConfiguration) {
  DesktopApp app(config_with("Ctrl+Space", {{"a", "Ctrl+Shift+1"}}));
  auto ok = complete_onboarding(app);
  ASSERT_TRUE(ok.has_value()) << ok.error();
  // The hide comes before the close, and both before the registration, whose outcome is announced
  // last.
  EXPECT_THAT(app.take_journal(), ElementsAre("hide onboarding", "close onboarding",
                                              R"(emit hotkey-failures {"main":null,"pages":{}})"));
  EXPECT_FALSE(app.has_window("onboarding"));
  EXPECT_THAT(app.fake_hotkeys.registered(), UnorderedElementsAre("Ctrl+Space", "Ctrl+Shift+1"));
}

TEST(CompleteOnboarding, HidesTheWindowEvenWhenTheRegistrationFails) {
  DesktopApp app(config_with("Ctrl+Space"));
  app.fake_hotkeys.take_elsewhere("Ctrl+Space");
  auto ok = complete_onboarding(app);
  ASSERT_FALSE(ok.has_value());
  EXPECT_EQ(ok.error(), "taken by another program: Ctrl+Space");
  // Because hiding comes first, a refused hotkey cannot keep the user in the onboarding window;
  // the reason still reaches the caller.
  EXPECT_EQ(app.take_journal().front(), "hide onboarding");
}

}  // namespace
}  // namespace kestrova
