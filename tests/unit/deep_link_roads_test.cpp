// The roads of a "kestrova://" link: the URL-scheme service's rewriting and event, a second start's walk,
// the hand-off file, and the delivery at their end.
#include "lib/deep_link_roads.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/setup.hpp"
#include "fake_desktop.hpp"
#include "lib/deep_link.hpp"
#include "lib/whatwg_url.hpp"
#include "temp_folder.hpp"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::DesktopApp;

// Each row is one input and the text it must be rewritten to. An empty optional means the input is
// refused outright, not returned unchanged.
TEST(WhatwgUrl, RewritesAsTheStandardSerialises) {
  struct Case {
    std::string_view in;
    std::optional<std::string_view> out;
  };
  const Case cases[] = {
      {"kestrova://import/N4IgzgLg", "kestrova://import/N4IgzgLg"},
      {"KESTROVA://import/AbC+-$", "kestrova://import/AbC+-$"},
      {"Kestrova://IMPORT/x", "kestrova://IMPORT/x"},  // an opaque host keeps its case
      {"kestrova://import/a b\"<>`{}", "kestrova://import/a%20b%22%3C%3E%60%7B%7D"},
      {"kestrova://import/caf\xc3\xa9/\xe2\x9c\x93", "kestrova://import/caf%C3%A9/%E2%9C%93"},
      {"  kestrova://import/x\t\n  ", "kestrova://import/x"},
      {"kestrova://import/a/./b/../c", "kestrova://import/a/c"},
      {"kestrova://import/x?q=a b#frag ment`", "kestrova://import/x?q=a%20b#frag%20ment%60"},
      {"kestrova://", "kestrova://"},
      {"kestrova:import", "kestrova:import"},
      {"kestrova://user:pw@host:0080/p", "kestrova://user:pw@host:80/p"},
      // Empty credentials are dropped, one that is there is kept; only the last "@" ends them.
      {"ke://:@mg", "ke://mg"},
      {"ke://@mg", "ke://mg"},
      {"ke://u:@mg", "ke://u@mg"},
      {"ke://:p@mg", "ke://:p@mg"},
      {"ke://a@b:c:d@mg", "ke://a%40b:c%3Ad@mg"},
      {"ke://:@", std::nullopt},
      {"ke:/..//x", "ke:/.//x"},  // a path that would read as a host is kept apart
      {"kestrova://ho st/x", std::nullopt},  // a blank is forbidden in a host
      {"kestrova://host:99999/x", std::nullopt},
      {"https://example.com/", std::nullopt},  // special schemes are never ours
      {"no scheme here", std::nullopt},
      {"1kestrova://x", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    auto got = whatwg_url(c.in);
    if (c.out) {
      ASSERT_TRUE(got.has_value()) << c.in;
      EXPECT_EQ(*got, *c.out) << c.in;
      // A rewritten link must survive a second pass: the "%" of a "%20" already there may not
      // become "%25".
      EXPECT_EQ(whatwg_url(*got), *got) << "rewriting " << *got << " changes it again";
    } else {
      EXPECT_FALSE(got.has_value()) << c.in << " gave " << got.value_or("");
    }
  }
}

// A desktop on which the start-up hook's listener of the service's event is installed.
struct Running {
  Running() {
    // The listener captures this object's address, so a Running has to stay where it was built;
    // the tests make each one as a local and never copy it.
    app.listen(kDeepLinkUrlsEvent, [this](const std::string& p) { on_deep_link_urls(app, p); });
  }
  // What a second start does in the running program: the service's handling, then the callback's walk.
  void second_start(std::vector<std::string> args) {
    // The service goes first, and the expected lists rely on it: for "import/a b" its "a%20b"
    // stands before the raw text of the walk.
    handle_scheme_command_line(app, args, {"kestrova"});
    on_second_instance(app, args, "/home/u");
  }
  std::vector<std::string> opened() {
    std::vector<std::string> links;
    // The app also carries the service's own list-of-URLs event, so links are picked out by event
    // name. Payloads are JSON text, which is why the expected values keep their quotes.
    for (const auto& e : app.emitted())
      if (e.event == "deep-link-open") links.push_back(e.payload);
    return links;
  }
  DesktopApp app;
};

TEST(DeepLinkDelivery, ShowsTheSettingsWindowThenEmitsUnminimisesAndFocusesIt) {
  DesktopApp app;
  deliver_deep_link(app, "kestrova://import/x\"y");
  // The link travels as a JSON string, so its quote arrives escaped. Taking the journal also
  // empties it, and the next check sees only the second delivery.
  EXPECT_THAT(app.take_journal(), ElementsAre("show settings", R"(emit deep-link-open "kestrova://import/x\"y")",
                                              "unminimize settings", "focus settings"));
  // With no settings window left the event is still emitted, but nothing is shown, unminimised or
  // focused.
  app.windows = {"main"};
  deliver_deep_link(app, "kestrova://x");
  EXPECT_THAT(app.take_journal(), ElementsAre(R"(emit deep-link-open "kestrova://x")"));
}

TEST(DeepLinkDelivery, TheServiceEventDeliversTheFirstLinkOfAListOfUrls) {
  struct Case {
    std::string payload;
    std::vector<std::string> opened;
  };
  // The first row passes over the https address, opens "one" and drops "two". The list with a 3 in
  // it opens nothing although a good link stands first: one wrong element spoils the whole list.
  const Case cases[] = {
      {R"(["https://a.example/","kestrova://one","kestrova://two"])", {R"("kestrova://one")"}},
      {R"(["https://a.example/"])", {}},
      {R"([])", {}},
      {R"("kestrova://one")", {}},          // not a list
      {R"(["kestrova://one", 3])", {}},     // not a list of URL texts
      {R"(not json)", {}},
  };
  for (const Case& c : cases) {
    Running r;
    r.app.emit(kDeepLinkUrlsEvent, c.payload);
    EXPECT_EQ(r.opened(), c.opened) << c.payload;
  }
}

TEST(DeepLinkDelivery, TheSameLinkByAnotherRoadWithinAMomentIsTheSameArrival) {
  using namespace std::chrono_literals;
  LinkArrivals arrivals;
  // A made-up clock reading passed in by hand, so the gaps are exact and the test need not sleep.
  const auto t = std::chrono::steady_clock::time_point{} + 1h;
  EXPECT_TRUE(arrivals.first_arrival("kestrova://import/A", t));
  EXPECT_FALSE(arrivals.first_arrival("kestrova://import/A", t + 1500ms));
  EXPECT_TRUE(arrivals.first_arrival("kestrova://import/B", t + 1600ms));
  EXPECT_TRUE(arrivals.first_arrival("kestrova://import/A", t + 1700ms));  // another link came between
  // The last "A" counted at 1700 ms, so this one comes exactly kSameArrival later and is new
  // again: the end of the span is outside it.
  EXPECT_TRUE(arrivals.first_arrival("kestrova://import/A", t + 1700ms + LinkArrivals::kSameArrival));
}

TEST(SecondStart, ArrivesAsTheTwoRoadsOfItsCommandLineCount) {
  struct Case {
    std::string why;
    std::vector<std::string> args;
    std::vector<std::string> opened;
  };
  const Case cases[] = {
      {"one link: the service and the walk, opened once", {"/usr/bin/kestrova", "kestrova://import/A"},
       {R"("kestrova://import/A")"}},
      {"capitals: only the service, rewritten", {"/usr/bin/kestrova", "KESTROVA://import/A"},
       {R"("kestrova://import/A")"}},
      {"a blank in the link: the service encodes it, the walk does not",
       {"/usr/bin/kestrova", "kestrova://import/a b"}, {R"("kestrova://import/a%20b")", R"("kestrova://import/a b")"}},
      {"a link and one more argument: only the walk", {"/usr/bin/kestrova", "kestrova://import/A", "--x"},
       {R"("kestrova://import/A")"}},
      {"two links: the first, by the walk", {"/usr/bin/kestrova", "kestrova://first", "kestrova://second"},
       {R"("kestrova://first")"}},
      {"another scheme", {"/usr/bin/kestrova", "https://example.com/"}, {}},
      {"no argument", {"/usr/bin/kestrova"}, {}},
  };
  for (const Case& c : cases) {
    // A fresh program for each row, since several rows open the same "import/A" within a moment
    // and a shared one would take the later ones for repeats.
    Running r;
    r.second_start(c.args);
    EXPECT_EQ(r.opened(), c.opened) << c.why;
  }
}

class HandoffFile : public ::testing::Test {
 protected:
  void write(std::string_view content) { testing::write_file(file_, content); }

  testing::TempFolder folder_{"poll"};
  // Members are initialised in the order they are declared, so the folder has to stand above the
  // two paths built from it.
  const fs::path dir_ = folder_.path();
  const fs::path file_ = dir_ / "kestrova-deeplink.txt";
};

TEST_F(HandoffFile, ALinkIsTakenTrimmedAndTheFileDeleted) {
  write("kestrova://import/abc\r\n");
  EXPECT_EQ(take_handoff_file(file_), "kestrova://import/abc");
  EXPECT_FALSE(fs::exists(file_));
  EXPECT_EQ(take_handoff_file(file_), std::nullopt);  // nothing there
}

TEST_F(HandoffFile, WhatIsNoLinkIsDeletedAndDeliversNothing) {
  for (std::string content : {std::string("https://example.com/"), std::string("KESTROVA://x"),
                              std::string(kMaxHandoffBytes + 1, 'k').replace(0, 11, "kestrova://")}) {
    write(content);
    EXPECT_EQ(take_handoff_file(file_), std::nullopt);
    EXPECT_FALSE(fs::exists(file_)) << content.substr(0, 20);
  }
  // 11 bytes of prefix and kMaxHandoffBytes - 11 of filling make exactly the limit, which is still
  // accepted.
  write("kestrova://" + std::string(kMaxHandoffBytes - 11, 'k'));  // the longest argument there can be
  EXPECT_TRUE(take_handoff_file(file_).has_value());
}

TEST_F(HandoffFile, TextThatIsNotUtf8StaysForTheNextLook) {
  // The bytes FF and FE occur nowhere in UTF-8. Unlike readable text that is no link, such a file
  // is not deleted.
  write("kestrova://\xff\xfe");
  EXPECT_EQ(take_handoff_file(file_), std::nullopt);
  EXPECT_TRUE(fs::exists(file_));
}

TEST_F(HandoffFile, ALinkAFifoOrAFileOfAnotherUserIsIgnoredAndLeftAlone) {
  const fs::path target = dir_ / "elsewhere";
  std::ofstream(target) << "kestrova://import/planted";
  // The target holds a good link, so only the symlink itself can be the reason for taking nothing.
  fs::create_symlink(target, file_);
  EXPECT_EQ(take_handoff_file(file_), std::nullopt);
  EXPECT_TRUE(fs::is_symlink(file_));
  EXPECT_TRUE(fs::exists(target));
  fs::remove(file_);

  // A plain open for reading would wait here for a writer that never comes. The name had to be
  // freed first, as mkfifo fails on an existing one.
  ASSERT_EQ(::mkfifo(file_.c_str(), 0600), 0);
  EXPECT_EQ(take_handoff_file(file_), std::nullopt);  // and does not block
  fs::remove(file_);

  // Giving a file to another user takes superuser rights, so this part is passed over in an
  // ordinary run.
  if (::getuid() == 0) {
    write("kestrova://import/planted");
    ASSERT_EQ(::chown(file_.c_str(), 65534, 65534), 0);
    EXPECT_EQ(take_handoff_file(file_), std::nullopt);
    EXPECT_TRUE(fs::exists(file_));
  }
}

TEST(SecondStart, WithNoArgumentBringsTheSettingsWindowOrAnUnfinishedOnboardingToTheFront) {
  DesktopApp app;
  on_second_instance(app, {"/usr/bin/kestrova"}, "/home/u");
  EXPECT_THAT(app.take_journal(), ::testing::Contains("focus settings"));
  // Another argument asks for something else: nothing is brought forward.
  on_second_instance(app, {"/usr/bin/kestrova", "--x"}, "/home/u");
  // The journal was emptied by the check before, so even a single window action caused by "--x"
  // would show here.
  EXPECT_THAT(app.take_journal(), ::testing::IsEmpty());

  AppConfig first;
  first.onboarding_completed = false;
  DesktopApp unfinished(first);
  on_second_instance(unfinished, {"/usr/bin/kestrova"}, "/home/u");
  // The match is exact: the onboarding window comes forward, the settings window stays untouched
  // and no link event is emitted.
  EXPECT_THAT(unfinished.take_journal(),
              ElementsAre("show onboarding", "unminimize onboarding", "focus onboarding"));
}

}  // namespace
}  // namespace kestrova
