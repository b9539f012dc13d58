// The configuration read on a thread of its own: the start fields read ahead of a big file's whole text, a
// save asked for meanwhile, and a big file that turns out broken once read whole.
#include "lib/config_load.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <latch>

#include "app/setup.hpp"
#include "fake_desktop.hpp"
#include "lib/base64.hpp"
#include "lib/config_commands.hpp"
#include "lib/config_store.hpp"
#include "temp_folder.hpp"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// A picture's data address of `bytes` bytes, as the settings window stores a pasted one.
std::string picture(std::size_t bytes) {
  std::vector<std::uint8_t> raw(bytes);
  for (std::size_t i = 0; i < bytes; ++i) raw[i] = static_cast<std::uint8_t>(i * 7919 % 251);
  return "data:image/png;base64," + base64_encode(raw);
}

AppConfig big_config() {
  AppConfig config = default_config();
  config.hotkey = "Ctrl+Alt+K";
  config.page_hotkeys = std::map<std::string, std::string>{{"pics", "Ctrl+Shift+2"}};
  config.onboarding_completed = true;
  Page page;
  page.id = "pics";
  page.name = "Pictures";
  Snippet s;
  s.id = "one";
  s.name = "A \"quoted\" \\ name";
  s.content_type = "image";
  s.content = picture(1200 * 1024);
  page.snippets.push_back(s);
  config.pages.push_back(page);
  return config;
}

TEST(StartFields, AreReadAheadAsTheWholeTextGivesThem) {
  const std::string big = picture(64);
  struct Case {
    const char* what;
    std::string text;
    bool read;  // the start fields are read ahead
  };
  const std::vector<Case> cases = {
      {"members in any order, long strings with escapes before them",
       R"({"pages":[{"id":"p","name":"a \"}\" b\\","snippets":[{"id":"s","name":"n","content":")" + big +
           R"("}]}],"onboarding_completed":true,"page_hotkeys":{"p":"Ctrl+1"},"hotkey":"Ctrl+Space"})",
       true},
      {"no page hotkeys, onboarding null", R"( {"hotkey":"Alt+X","pages":[],"onboarding_completed":null} )", true},
      {"the hotkey missing", R"({"pages":[]})", false},
      {"the hotkey twice", R"({"hotkey":"A","hotkey":"B","pages":[]})", false},
      {"a hotkey that is no string", R"({"hotkey":1,"pages":[]})", false},
      {"a record written as an array", R"(["Ctrl+Space",[]])", false},
      {"text after the object", R"({"hotkey":"A","pages":[]} x)", false},
      {"an unterminated string", R"({"hotkey":"A","pages":[{"id":"p})", false},
      {"a closing bracket too many", R"({"hotkey":"A","pages":[]]})", false},
      {"a literal last", R"({"pages":[],"hotkey":"A","onboarding_completed":false})", true},
      {"cut short", R"({"hotkey":"A","pages":[],"onboarding_completed":tr)", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<StartFields> ahead = read_start_fields(c.text);
    ASSERT_EQ(ahead.has_value(), c.read);
    // Read a piece at a time, cut anywhere (inside an escape, a key, a literal), the same.
    for (const std::size_t piece : {1u, 2u, 7u}) {
      StartFieldsReader reader;
      bool going = true;
      for (std::size_t at = 0; at < c.text.size() && going; at += piece)
        going = reader.feed(std::string_view(c.text).substr(at, piece));
      EXPECT_EQ(going ? reader.finish() : std::nullopt, ahead) << "pieces of " << piece;
    }
    if (!ahead) continue;
    auto whole = parse_config_text(c.text);
    ASSERT_TRUE(whole.has_value()) << whole.error();
    EXPECT_EQ(*ahead, start_fields_of(*whole));
  }
}

class ConfigLoadTest : public ::testing::Test {
 protected:
  void write_config(std::string_view text) { testing::write_file(config_dir() / "config.json", text); }
  std::string file_text() { return testing::read_file(config_dir() / "config.json"); }

  testing::TempConfigHome home_{"config-load"};
};

TEST_F(ConfigLoadTest, ASaveAskedForWhileABigFileIsReadWaitsForItAndIsWhatStays) {
  const AppConfig on_disk = big_config();
  write_config(to_indented_json(on_disk));
  testing::FakeApp app;
  app.states().config = std::make_unique<ConfigState>(pending);
  ConfigState& state = *app.states().config;

  // The start fields are read ahead, and the whole file held until the save has been asked for.
  std::latch parse(1);
  auto load = ConfigLoad::start(
      state, [] { return read_start_fields_ahead(config_dir() / "config.json"); },
      [&] {
        parse.wait();
        return load_config();
      });
  const StartFields ahead = load->start_fields();
  EXPECT_EQ(ahead, start_fields_of(on_disk));
  EXPECT_FALSE(state.config.ready());

  AppConfig edit = default_config();
  edit.hotkey = "Ctrl+Alt+E";
  edit.onboarding_completed = true;
  auto saved = std::async(std::launch::async, [&] {
    return save_config_cmd(edit, state, *app.states().clipboard, app);
  });
  // Nothing is written while the file is still being read.
  EXPECT_EQ(saved.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  EXPECT_EQ(file_text(), to_indented_json(on_disk));
  parse.count_down();

  ASSERT_TRUE(saved.get().has_value());
  // The save came after the whole file, and it is what the core and the disk hold.
  EXPECT_EQ(state.config.copy(), edit);
  EXPECT_EQ(parse_config_text(file_text()), edit);
}

TEST_F(ConfigLoadTest, ASmallFileIsReadWholeBeforeTheStartGoesOn) {
  AppConfig small = default_config();
  small.hotkey = "Alt+Q";
  write_config(to_indented_json(small));
  ConfigState state(pending);
  EXPECT_FALSE(read_start_fields_ahead(config_dir() / "config.json").has_value());
  auto load = ConfigLoad::start(
      state, [] { return read_start_fields_ahead(config_dir() / "config.json"); }, [] { return load_config(); });
  EXPECT_EQ(load->start_fields().hotkey, "Alt+Q");
  EXPECT_TRUE(state.config.ready());
}

// setup_app's apps start threads nobody joins: they live as long as the process.
testing::DesktopApp& lasting_app() {
  static auto& apps = *std::make_unique<std::vector<std::unique_ptr<testing::DesktopApp>>>().release();
  return *apps.emplace_back(std::make_unique<testing::DesktopApp>());
}

TEST_F(ConfigLoadTest, ABigFileFoundBrokenOnceReadWholeGoesTheWayOfABrokenFile) {
  // Its start fields read well; a snippet further on does not.
  std::string text = to_indented_json(big_config());
  const std::size_t col = text.find("\"col\": null");
  ASSERT_NE(col, std::string::npos);
  text.replace(col, 11, "\"col\": \"1\"");
  write_config(text);

  testing::DesktopApp& app = lasting_app();
  app.windows = {"main", "settings"};
  app.states().config = std::make_unique<ConfigState>(pending);
  std::latch parse(1);
  auto load = ConfigLoad::start(
      *app.states().config, [] { return read_start_fields_ahead(config_dir() / "config.json"); },
      [&] {
        parse.wait();
        return load_config();
      });
  const StartFields ahead = load->start_fields();
  ASSERT_TRUE(setup_app(app, {std::nullopt, ahead, load}).has_value());
  EXPECT_THAT(app.fake_hotkeys.registered(), Contains("Ctrl+Alt+K"));
  app.take_journal();

  std::promise<void> followed;
  load->when_loaded([&](const StartFields&) { followed.set_value(); });
  parse.count_down();
  followed.get_future().wait();

  // The defaults, as at a start that read it whole first: no hotkey until setup is done again, the user's
  // file kept aside and named, and the window to do it in.
  EXPECT_EQ(app.states().config->config.copy().onboarding_completed, false);
  EXPECT_THAT(app.fake_hotkeys.registered(), IsEmpty());
  const auto journal = app.take_journal();
  EXPECT_THAT(journal, Contains(HasSubstr("emit config-notices [{\"kind\":\"broken\"")));
  EXPECT_THAT(journal, Contains("show settings"));
  EXPECT_EQ(file_text(), text);
  EXPECT_TRUE(fs::exists(config_dir() / "config.json.broken.1"));
}

}  // namespace
}  // namespace kestrova
