// get_config and save_config_cmd: the clipboard trim, the order of the steps, and a write that fails.
#include "lib/config_commands.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "fake_app.hpp"
#include "lib/config_store.hpp"
#include "temp_folder.hpp"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using testing::read_file;

// Drives save_config_cmd against a fake app and checks what it leaves behind: the clipboard
// history, the emitted events, config.json and the held configuration. A test builds a FakeApp
// from a starting configuration, fills its history where a trim matters, and calls save, which
// passes the app's own states along with the app as the receiver of events. The app records those
// events in order, so the sequence of steps is checked through them. The temporary configuration
// home is a fixture member, so one test's files do not reach the next.
class ConfigCommands : public ::testing::Test {
 protected:
  // Entries are numbered from the front, which is the newest end: after fill_history(app, 5) the
  // front is "0" and the back, first to be trimmed, is "4".
  static void fill_history(testing::FakeApp& app, int n) {
    app.states().clipboard->value.with([n](ClipboardHistory& h) {
      for (int i = 0; i < n; ++i) {
        ClipboardItem item;
        item.text = std::to_string(i);
        h.history.push_back(item);
      }
    });
  }
  static std::size_t history_size(testing::FakeApp& app) {
    return app.states().clipboard->value.with([](ClipboardHistory& h) { return h.history.size(); });
  }

  static Page page(std::string id, std::optional<std::string> kind, std::uint32_t budget) {
    Page p;
    p.id = std::move(id);
    // Copied from p.id because the parameter was moved from on the line above.
    p.name = p.id;
    p.kind = std::move(kind);
    p.cell_budget = budget;
    return p;
  }

  static std::expected<void, std::string> save(testing::FakeApp& app, AppConfig config) {
    States& s = app.states();
    return save_config_cmd(std::move(config), *s.config, *s.clipboard, app);
  }

  testing::TempConfigHome home_{"config-commands"};
  const fs::path base_ = home_.path();
};

TEST_F(ConfigCommands, HistoryFollowsTheFirstClipboardPageOfTheNewConfiguration) {
  struct Case {
    const char* what;
    std::vector<Page> pages;
    int entries;
    std::size_t kept;
  };
  // The expected count is min(entries, max(budget, 1)) for the first page whose kind is exactly
  // "clipboard", and 0 without such a page. With 30 entries and a budget of 12, 12 stay; with 40
  // and 64, all 40 stay; a budget of 0 still keeps one.
  const std::vector<Case> cases = {
      {"no clipboard page, empty history", {page("a", std::nullopt, 24)}, 0, 0},
      {"no clipboard page empties the history", {page("a", std::nullopt, 24)}, 3, 0},
      {"budget 0 keeps the newest", {page("c", "clipboard", 0)}, 5, 1},
      {"budget 12 drops the 18 oldest", {page("c", "clipboard", 12)}, 30, 12},
      {"budget 64 keeps what fits", {page("c", "clipboard", 64)}, 40, 40},
      {"only the first clipboard page counts", {page("c", "clipboard", 2), page("d", "clipboard", 20)}, 10, 2},
      {"kind is case-sensitive", {page("c", "Clipboard", 20)}, 4, 0},
  };
  for (const Case& c : cases) {
    testing::FakeApp app(default_config());
    fill_history(app, c.entries);
    AppConfig config = default_config();
    config.pages = c.pages;
    save(app, config);
    EXPECT_EQ(history_size(app), c.kept) << c.what;
    // The newest entries stay: the oldest (at the back) go first.
    if (c.kept > 0) {
      EXPECT_EQ(app.states().clipboard->value.with([](ClipboardHistory& h) { return h.history.front().text; }), "0")
          << c.what;
    }
    // The clipboard event is expected only when the trim dropped something: 30 entries under
    // budget 12 give both events, 40 under 64 give config-changed alone.
    std::vector<std::string> events;
    for (const auto& e : app.emitted()) events.push_back(e.event);
    std::vector<std::string> expected;
    if (static_cast<std::size_t>(c.entries) > c.kept) expected.push_back("clipboard-changed");
    expected.push_back("config-changed");
    EXPECT_EQ(events, expected) << c.what;
  }
}

TEST_F(ConfigCommands, StepsRunInOrderAndEverySaveRewritesAndBroadcasts) {
  AppConfig old_config = default_config();
  testing::FakeApp app(old_config);
  fill_history(app, 2);
  AppConfig config = default_config();
  config.hotkey = "Alt+Q";
  const fs::path file = config_dir() / "config.json";

  // What each event sees of the file and of the held configuration.
  std::vector<std::pair<std::string, std::string>> seen;
  // Samples the file and the held hotkey while the save is still running; looking after it
  // returned would show only the final state and hide the order.
  app.on_emit = [&](const testing::Emitted& e) {
    seen.emplace_back(read_file(file), app.states().config->config.copy().hotkey);
    if (e.event == "clipboard-changed") {
      EXPECT_EQ(e.payload, "null");
    } else {
      EXPECT_EQ(e.payload, to_compact_json(config));
    }
  };
  save(app, config);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].second, old_config.hotkey);  // trimmed before the file and the state change
  EXPECT_EQ(seen[0].first.find("Alt+Q"), std::string::npos);
  EXPECT_EQ(seen[1].first, to_indented_json(config));  // written before the broadcast
  EXPECT_EQ(seen[1].second, "Alt+Q");

  // The same configuration again: written and broadcast again.
  fs::remove(file);
  save(app, config);
  EXPECT_EQ(read_file(file), to_indented_json(config));
  // Two events from the first save and one from the second: the history was already trimmed, so no
  // further clipboard-changed is sent.
  EXPECT_EQ(app.emitted().size(), 3u);
  EXPECT_EQ(get_config(*app.states().config), config);
}

TEST_F(ConfigCommands, AFailedWriteIsAnsweredWithItsReasonButTheConfigurationStillBecomesCurrent) {
  testing::FakeApp app(default_config());
  // A folder where the file should be: the write cannot replace it.
  fs::create_directories(config_dir() / "config.json");
  AppConfig config = default_config();
  config.theme = "ember";
  const auto saved = save(app, config);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "Could not write config.json: Is a directory");
  EXPECT_EQ(get_config(*app.states().config).theme, "ember");
  // The history was never filled, so the broadcast of the configuration is the one event, and the
  // failed write does not hold it back.
  ASSERT_EQ(app.emitted().size(), 1u);
  EXPECT_EQ(app.emitted()[0].event, "config-changed");

  fs::remove(config_dir() / "config.json");
  EXPECT_TRUE(save(app, config));
  EXPECT_EQ(read_file(config_dir() / "config.json"), to_indented_json(config));
}

// A hand edit kept aside by a save reaches every window as a notice, before the new configuration does.
TEST_F(ConfigCommands, AHandEditKeptAsideIsBroadcast) {
  testing::FakeApp app(load_config());
  const fs::path file = config_dir() / "config.json";
  // The stream is a temporary that closes at the end of this statement, so the text is on disk
  // before the save looks at the file. It is written after load_config has run, as an edit behind
  // the running program's back.
  std::ofstream(file) << R"({"hotkey":"Alt+H","pages":[]})";
  AppConfig config = default_config();
  config.hotkey = "Alt+Q";
  ASSERT_TRUE(save(app, config));
  ASSERT_EQ(app.emitted().size(), 2u);
  EXPECT_EQ(app.emitted()[0].event, "config-notices");
  EXPECT_EQ(app.emitted()[0].payload, get_config_notices());
  EXPECT_NE(app.emitted()[0].payload.find(R"("kind":"edited")"), std::string::npos) << app.emitted()[0].payload;
  EXPECT_EQ(app.emitted()[1].event, "config-changed");
  EXPECT_EQ(read_file(file.string() + ".edited.1"), R"({"hotkey":"Alt+H","pages":[]})");
}

}  // namespace
}  // namespace kestrova
