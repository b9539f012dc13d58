// The clipboard history against a fake clipboard: what a poll captures, the duplicate and limit rules, the
// program's own write skipped once, and the three commands with their JSON form and failures.
#include "lib/clipboard.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/dispatcher.hpp"
#include "fake_app.hpp"
#include "image_fixtures.hpp"
#include "lib/base64.hpp"

namespace kestrova {
namespace {

Page clipboard_page_of(std::uint32_t budget, std::optional<ClipboardConfig> flags = std::nullopt) {
  Page p;
  p.id = "page-clip";
  p.name = "Clipboard";
  p.kind = "clipboard";
  p.cell_budget = budget;
  p.clipboard_config = flags;
  return p;
}

Page plain_page() {
  Page p;
  p.id = "page-plain";
  p.name = "Plain";
  return p;
}

AppConfig config_with(std::vector<Page> pages) {
  AppConfig c;
  c.hotkey = "Ctrl+Space";
  c.pages = std::move(pages);
  return c;
}

ClipboardItem text_item(std::string t) {
  ClipboardItem i;
  i.text = std::move(t);
  return i;
}

ClipboardItem image_entry(std::string data_url, std::uint32_t w = 1, std::uint32_t h = 1) {
  ClipboardItem i;
  i.type = ClipboardItem::Type::image;
  i.data_url = std::move(data_url);
  i.width = w;
  i.height = h;
  return i;
}

using testing::pixels;

std::vector<std::string> texts(ClipboardState& s) {
  std::vector<std::string> out;
  for (const ClipboardItem& i : get_clipboard_history(s))
    out.push_back(i.type == ClipboardItem::Type::text ? i.text : "<image " + std::to_string(i.width) + ">");
  return out;
}

int changed_events(testing::FakeApp& app) {
  int n = 0;
  for (const auto& e : app.emitted()) n += e.event == "clipboard-changed" && e.payload == "null";
  return n;
}

// An application whose configuration holds `pages`; the clipboard state starts from the fake's number now.
struct World {
  explicit World(std::vector<Page> pages) : app(config_with(std::move(pages))) {}
  testing::FakeApp app;
  testing::FakeClipboard& clipboard() { return app.clipboard(); }
  ClipboardState& state() { return *app.states().clipboard; }
  void poll() { poll_clipboard(app); }
  void copy(std::optional<std::string> text, std::optional<RgbaImage> image = std::nullopt) {
    clipboard().copy(std::move(text), std::move(image));
    poll();
  }
};

TEST(ClipboardPush, OnlyTheNewestEntryOfTheSameKindCountsAsADuplicate) {
  struct Case {
    const char* what;
    std::vector<ClipboardItem> before;  // newest first
    ClipboardItem item;
    bool changed;
  };
  const std::vector<Case> cases = {
      {"into an empty history", {}, text_item("a"), true},
      {"same text as the newest", {text_item("a"), text_item("b")}, text_item("a"), false},
      {"same text further back", {text_item("b"), text_item("a")}, text_item("a"), true},
      {"text differing in a blank", {text_item("a")}, text_item("a "), true},
      {"same image, other size", {image_entry("data:x", 1, 1)}, image_entry("data:x", 9, 9), false},
      {"other image", {image_entry("data:x")}, image_entry("data:y"), true},
      {"text equal to an image's data url", {image_entry("data:x")}, text_item("data:x"), true},
  };
  for (const Case& c : cases) {
    ClipboardHistory h;
    h.history.assign(c.before.begin(), c.before.end());
    EXPECT_EQ(push_clipboard_item(h, c.item, 10), c.changed) << c.what;
    EXPECT_EQ(h.history.size(), c.before.size() + (c.changed ? 1 : 0)) << c.what;
    EXPECT_EQ(h.history.front(), c.changed ? c.item : c.before.front()) << c.what;
  }

  // The limit drops the oldest; a limit of 1 keeps just the new entry.
  ClipboardHistory h;
  for (int i = 0; i < 12; ++i) push_clipboard_item(h, text_item(std::to_string(i)), 12);
  EXPECT_TRUE(push_clipboard_item(h, text_item("new"), 12));
  ASSERT_EQ(h.history.size(), 12u);
  EXPECT_EQ(h.history.front().text, "new");
  EXPECT_EQ(h.history.back().text, "1");
  EXPECT_TRUE(push_clipboard_item(h, text_item("only"), 1));
  ASSERT_EQ(h.history.size(), 1u);
  EXPECT_EQ(h.history.front().text, "only");
}

// A huge copy is kept cut, with a mark that gives its size; however many entries the page keeps, the history
// stays within its byte bound and the newest entry is always there.
TEST(ClipboardPush, LongTextsAreCutAndTheHistoryIsBoundedInBytes) {
  World world({clipboard_page_of(4096)});
  world.copy(std::string(200'000'000, 'x'));
  std::vector<ClipboardItem> kept = get_clipboard_history(world.state());
  ASSERT_EQ(kept.size(), 1u);
  const std::string mark = std::string(kClipboardCutMark) + "200000000 bytes]";
  EXPECT_EQ(kept[0].text, std::string(kMaxClipboardTextBytes, 'x') + mark);
  ASSERT_TRUE(restore_clipboard_item(0, world.state(), world.clipboard()));
  EXPECT_EQ(world.clipboard().text(), kept[0].text);

  // The cut never splits a character: 1 MiB falls inside a three-byte one.
  std::string euros;
  for (int i = 0; i < 400'000; ++i) euros += "\xe2\x82\xac";
  world.copy(euros);
  EXPECT_EQ(get_clipboard_history(world.state())[0].text,
            euros.substr(0, kMaxClipboardTextBytes - 1) + std::string(kClipboardCutMark) + "1200000 bytes]");
  // A text of exactly the limit is kept whole.
  world.copy(std::string(kMaxClipboardTextBytes, 'z'));
  EXPECT_EQ(get_clipboard_history(world.state())[0].text.size(), kMaxClipboardTextBytes);

  for (int i = 0; i < 100; ++i) world.copy(std::to_string(i) + std::string(3'000'000, 'y'));
  kept = get_clipboard_history(world.state());
  std::size_t bytes = 0;
  for (const ClipboardItem& item : kept) bytes += item.text.size();
  EXPECT_LE(bytes, kMaxClipboardHistoryBytes);
  EXPECT_GE(kept.size(), 60u);
  EXPECT_TRUE(kept[0].text.starts_with("99y"));

  // One entry larger than the whole bound on its own still stays, as the newest.
  ClipboardHistory h;
  h.history.push_back(text_item("old"));
  ASSERT_TRUE(push_clipboard_item(h, image_entry(std::string(kMaxClipboardHistoryBytes + 1, 'i')), 10));
  EXPECT_EQ(h.history.size(), 1u);
}

TEST(ClipboardCaptureRules, FirstClipboardPageGivesFlagsAndLimit) {
  Page second = clipboard_page_of(50, ClipboardConfig{50, true, true});
  second.id = "page-second";
  AppConfig config = config_with({plain_page(), clipboard_page_of(0, ClipboardConfig{24, false, true}), second});
  auto capture = clipboard_capture(config);
  ASSERT_TRUE(capture);
  EXPECT_FALSE(capture->include_text);
  EXPECT_TRUE(capture->include_images);
  EXPECT_EQ(capture->limit, 1u);  // a budget of 0 keeps one entry

  capture = clipboard_capture(config_with({clipboard_page_of(100)}));
  ASSERT_TRUE(capture);
  EXPECT_TRUE(capture->include_text && capture->include_images);  // no clipboard_config: both
  EXPECT_EQ(capture->limit, 100u);

  Page other_case = clipboard_page_of(24);
  other_case.kind = "Clipboard";
  EXPECT_FALSE(clipboard_capture(config_with({other_case})));
}

TEST(ClipboardWatcher, CapturesChangesAfterTheStartWithOneEventPerNewEntry) {
  World w({clipboard_page_of(24)});
  // On the clipboard before the state was made: never captured, not even read.
  w.clipboard().copy("before");
  w.app.states().clipboard = std::make_unique<ClipboardState>(w.clipboard().sequence_number());
  w.poll();
  EXPECT_EQ(w.clipboard().reads(), 0);
  EXPECT_TRUE(texts(w.state()).empty());

  w.copy("A");
  w.copy("A");  // the same text again, also from another program: one entry
  w.poll();     // no change: nothing read
  EXPECT_EQ(texts(w.state()), (std::vector<std::string>{"A"}));
  EXPECT_EQ(changed_events(w.app), 1);

  w.copy(std::nullopt, pixels(2, 3, 1));
  w.copy("A");
  EXPECT_EQ(texts(w.state()), (std::vector<std::string>{"A", "<image 2>", "A"}));
  EXPECT_EQ(changed_events(w.app), 3);

  // Empty text, an empty clipboard: nothing.
  w.copy("");
  w.copy(std::nullopt);
  EXPECT_EQ(texts(w.state()).size(), 3u);
  EXPECT_EQ(changed_events(w.app), 3);
}

TEST(ClipboardWatcher, IncludeFlagsChooseWhatIsCaptured) {
  struct Case {
    bool include_text, include_images;
    std::vector<std::string> expected;  // after a text copy, then a copy of text and an image together
  };
  const std::vector<Case> cases = {
      {true, true, {"both", "plain"}},
      {false, true, {"<image 4>"}},
      {true, false, {"both", "plain"}},
      {false, false, {}},
  };
  for (const Case& c : cases) {
    World w({clipboard_page_of(24, ClipboardConfig{24, c.include_text, c.include_images})});
    w.copy("plain");
    w.copy("both", pixels(4, 4, 2));
    EXPECT_EQ(texts(w.state()), c.expected) << c.include_text << c.include_images;
    EXPECT_EQ(changed_events(w.app), static_cast<int>(c.expected.size()));
  }
}

TEST(ClipboardWatcher, AChangeSeenWithoutAClipboardPageIsNeverCapturedLater) {
  World w({plain_page()});
  w.copy("unseen");
  EXPECT_EQ(w.clipboard().reads(), 0);
  w.app.states().config->config.set(config_with({clipboard_page_of(24)}));
  w.poll();
  EXPECT_TRUE(texts(w.state()).empty());
  w.copy("seen");
  EXPECT_EQ(texts(w.state()), (std::vector<std::string>{"seen"}));
}

TEST(ClipboardWatcher, TheProgramsOwnRestoreIsSkippedOnceAndTheNextCopyIsCaptured) {
  World w({clipboard_page_of(24)});
  for (const char* t : {"one", "two", "three"}) w.copy(t);
  const int events = changed_events(w.app);

  ASSERT_TRUE(restore_clipboard_item(2, w.state(), w.clipboard()));
  EXPECT_EQ(w.clipboard().text(), "one");
  w.poll();
  EXPECT_EQ(texts(w.state()), (std::vector<std::string>{"three", "two", "one"}));  // nothing moved
  EXPECT_EQ(changed_events(w.app), events);
  EXPECT_FALSE(w.state().value.copy().skip_seq);  // taken once

  w.copy("four");
  EXPECT_EQ(texts(w.state()).front(), "four");

  // A skip for a number the watcher never sees stays until it is seen; other changes are captured.
  w.state().value.with([](ClipboardHistory& h) { h.skip_seq = 999; });
  w.copy("five");
  EXPECT_EQ(texts(w.state()).front(), "five");
  EXPECT_EQ(w.state().value.copy().skip_seq, 999u);
}

TEST(ClipboardWatcher, ARestoreMarkedWhileALookReadsItIsNotCapturedAgain) {
  World w({clipboard_page_of(24)});
  for (const char* t : {"one", "two", "three"}) w.copy(t);
  const int events = changed_events(w.app);

  // A restore's two steps, write and mark, with the watcher's look falling between them.
  ASSERT_TRUE(write_clipboard_item(text_item("one"), w.clipboard()));
  w.clipboard().during_next_read([&w] {
    const std::uint32_t seq = w.clipboard().sequence_number();
    w.state().value.with([seq](ClipboardHistory& h) { h.skip_seq = seq; });
  });
  w.poll();
  EXPECT_EQ(texts(w.state()), (std::vector<std::string>{"three", "two", "one"}));
  EXPECT_EQ(changed_events(w.app), events);
  EXPECT_FALSE(w.state().value.copy().skip_seq);
}

// The watcher's thread: it sleeps until the clipboard reports a change, catches one reported while it is
// reading the last, and is not woken by a restore of ours.
TEST(ClipboardWatcher, TheThreadWakesForEveryReportedChangeAndSkipsARestore) {
  World w({clipboard_page_of(24)});
  auto holds = [&w](std::vector<std::string> expected, int waits) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (texts(w.state()) != expected || w.clipboard().waits() != waits) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  };
  std::thread watcher([&w] { watch_clipboard(w.app); });
  ASSERT_TRUE(holds({}, 1));  // its first look found nothing new

  // Another program copies again while the watcher reads the first copy.
  w.clipboard().during_next_read([&w] { w.clipboard().copy("B"); });
  w.clipboard().copy("A");
  EXPECT_TRUE(holds({"B", "A"}, 3));

  // Asleep again, it is not woken by the restore and takes the copy after it.
  ASSERT_TRUE(restore_clipboard_item(1, w.state(), w.clipboard()));
  w.clipboard().copy("C");
  EXPECT_TRUE(holds({"C", "B", "A"}, 4));
  EXPECT_EQ(changed_events(w.app), 3);

  w.clipboard().close();
  watcher.join();
}

TEST(ClipboardWatcher, ACopyMarkedSecretIsNeverRead) {
  World w({clipboard_page_of(24)});
  w.clipboard().copy("hunter2", std::nullopt, true);
  w.poll();
  EXPECT_EQ(w.clipboard().reads(), 0);
  w.copy("plain");
  EXPECT_EQ(texts(w.state()), (std::vector<std::string>{"plain"}));
}

TEST(ClipboardWatcher, AnOrdinaryFailureLosesOnlyThatCopy) {
  World w({clipboard_page_of(24)});
  w.clipboard().copy("too big to read");
  w.clipboard().fail_next_read();
  const std::uint32_t seen = poll_clipboard_safely(w.app);
  EXPECT_EQ(seen, w.clipboard().sequence_number());  // counted as seen: not tried again
  EXPECT_TRUE(texts(w.state()).empty());
  w.clipboard().copy("next");
  poll_clipboard_safely(w.app);
  EXPECT_EQ(texts(w.state()), (std::vector<std::string>{"next"}));

  // A broken invariant still ends the watcher.
  w.app.states().clipboard.reset();
  EXPECT_THROW(poll_clipboard_safely(w.app), BrokenInvariant);
}

TEST(ClipboardImages, ARestoreRefusesAnImageOverTheLimitFromItsHeader) {
  // 20000 × 20000 would ask for 1.6 GB of pixels.
  ClipboardItem item;
  item.type = ClipboardItem::Type::image;
  item.data_url = "data:image/png;base64," + base64_encode(testing::png_claiming(20000, 20000));
  testing::FakeClipboard clipboard;
  auto written = write_clipboard_item(item, clipboard);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "image decoding failed: image too large");
  EXPECT_FALSE(clipboard.image());
}

TEST(ClipboardCommands, RestoreFailuresLeaveHistoryAndSkipAsTheyWere) {
  const std::string png_url = "data:image/png;base64," + base64_encode(std::vector<std::uint8_t>{1, 2, 3});
  struct Case {
    const char* what;
    std::uint64_t index;
    std::optional<std::string> clipboard_refuses;
    std::string expected_prefix;
  };
  const std::vector<Case> cases = {
      {"past the end", 4, std::nullopt, "item no longer available"},
      {"no comma", 0, std::nullopt, "malformed image data url"},
      {"not base64", 1, std::nullopt, "invalid base64"},
      {"not an image", 2, std::nullopt, "image decoding failed"},
      {"clipboard refuses", 3, "clipboard busy", "clipboard busy"},
  };
  for (const Case& c : cases) {
    World w({clipboard_page_of(24)});
    w.state().value.with([&](ClipboardHistory& h) {
      h.history = {image_entry("data:image/png;base64"), image_entry("data:image/png;base64,@@@@"),
                   image_entry(png_url), text_item("t")};
      h.skip_seq = 77;
    });
    const auto before = get_clipboard_history(w.state());
    w.clipboard().fail_writes(c.clipboard_refuses);
    auto r = restore_clipboard_item(c.index, w.state(), w.clipboard());
    ASSERT_FALSE(r) << c.what;
    EXPECT_TRUE(r.error().starts_with(c.expected_prefix)) << c.what << ": " << r.error();
    EXPECT_EQ(get_clipboard_history(w.state()), before) << c.what;
    EXPECT_EQ(w.state().value.copy().skip_seq, 77u) << c.what;
    EXPECT_TRUE(w.app.emitted().empty()) << c.what;
  }

  World empty({clipboard_page_of(24)});
  EXPECT_EQ(restore_clipboard_item(0, empty.state(), empty.clipboard()).error(), "item no longer available");
}

TEST(ClipboardCommands, RestoringAnImagePutsTheDecodedPixelsBack) {
  World w({clipboard_page_of(24)});
  const RgbaImage img = pixels(3, 2, 9);
  auto item = image_item(img);
  ASSERT_TRUE(item);
  // The entry's own size is not used, and only the text up to a second comma is the payload.
  item->width = 40;
  item->data_url += ",trailing";
  w.state().value.with([&](ClipboardHistory& h) { h.history = {text_item("newest"), *item}; });
  ASSERT_TRUE(restore_clipboard_item(1, w.state(), w.clipboard()));
  auto written = w.clipboard().image();
  ASSERT_TRUE(written);
  EXPECT_EQ(written->width, 3u);
  EXPECT_EQ(written->height, 2u);
  EXPECT_EQ(written->pixels, img.pixels);
  EXPECT_EQ(texts(w.state()).front(), "newest");
}

// The pages get the beginning of a long text (never a split character); a restore puts back all of it.
TEST(ClipboardCommands, ALongTextReachesThePagesCutAndIsRestoredWhole) {
  testing::FakeApp app(config_with({clipboard_page_of(24)}));
  std::string euros;
  for (int i = 0; i < 2000; ++i) euros += "\xe2\x82\xac";  // 3 bytes a character: 4096 falls inside one
  const std::string big(10'000'000, 'x');
  const std::string exact(kMaxShownTextBytes, 'y');
  app.states().clipboard->value.with([&](ClipboardHistory& h) {
    h.history = {text_item(big), text_item(euros), text_item(exact), image_entry("data:image/png;base64,AAAA")};
  });
  std::optional<Answer> answer;
  auto call = [&](std::string name, std::string_view args) {
    Call c{std::move(name), json::parse(args).value(), "main", [&](Answer a) { answer = std::move(a); }};
    EXPECT_TRUE(invoke_dispatch(c, app));
    return *answer;
  };
  auto shown = json::parse(call("get_clipboard_history", "{}").value()).value();
  ASSERT_EQ(shown.as_array()->size(), 4u);
  EXPECT_EQ(*(*shown.as_array())[0].find("text")->as_string(), std::string(kMaxShownTextBytes, 'x'));
  EXPECT_EQ(*(*shown.as_array())[1].find("text")->as_string(), euros.substr(0, 4095));
  EXPECT_EQ(*(*shown.as_array())[2].find("text")->as_string(), exact);
  EXPECT_EQ(*(*shown.as_array())[3].find("data_url")->as_string(), "data:image/png;base64,AAAA");

  EXPECT_EQ(call("restore_clipboard_item", R"({"index":0})"), "null");
  EXPECT_EQ(app.clipboard().text(), big);
  EXPECT_EQ(get_clipboard_history(*app.states().clipboard)[1].text, euros);  // the history keeps it whole
}

TEST(ClipboardCommands, ThroughTheDispatcher) {
  testing::FakeApp app(config_with({clipboard_page_of(24)}));
  std::optional<Answer> answer;
  auto call = [&](std::string name, std::string_view args) {
    answer.reset();
    Call c{std::move(name), json::parse(args).value(), "main", [&](Answer a) { answer = std::move(a); }};
    EXPECT_TRUE(invoke_dispatch(c, app));
    return *answer;
  };

  EXPECT_EQ(call("get_clipboard_history", "{}"), "[]");
  app.states().clipboard->value.with([](ClipboardHistory& h) {
    h.history = {text_item("a\"b\\c\nd\x01 \xc3\xa9/<b>"), image_entry("data:image/png;base64,AAAA", 2, 3)};
  });
  EXPECT_EQ(call("get_clipboard_history", "{}"),
            R"([{"type":"text","text":"a\"b\\c\nd\u0001 é/<b>"},)"
            R"({"type":"image","data_url":"data:image/png;base64,AAAA","width":2,"height":3}])");

  EXPECT_EQ(call("restore_clipboard_item", R"({"index":0})"), "null");
  EXPECT_EQ(app.clipboard().text(), "a\"b\\c\nd\x01 \xc3\xa9/<b>");
  EXPECT_EQ(call("restore_clipboard_item", R"({"index":2})"), std::unexpected(std::string("item no longer available")));
  EXPECT_EQ(call("restore_clipboard_item", R"({})"),
            std::unexpected(std::string("invalid args `index` for command `restore_clipboard_item`: command "
                                        "restore_clipboard_item missing required key index")));
  EXPECT_FALSE(call("restore_clipboard_item", R"({"index":-1})"));

  // Clearing answers null and announces itself every time, an empty history included.
  EXPECT_EQ(call("clear_clipboard_history", "{}"), "null");
  EXPECT_EQ(call("clear_clipboard_history", "{}"), "null");
  EXPECT_EQ(call("get_clipboard_history", "{}"), "[]");
  EXPECT_EQ(changed_events(app), 2);
}

}  // namespace
}  // namespace kestrova
