// The configuration folder and "config.json" under a throwaway XDG_CONFIG_HOME.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include <unistd.h>

#include "lib/config_store.hpp"
#include "temp_folder.hpp"

namespace kestrova {
namespace {

namespace fs = std::filesystem;

using testing::read_file;
using testing::write_file;

class ConfigStore : public ::testing::Test {
 protected:
  fs::path file() const { return base_ / "kestrova" / "config.json"; }

  testing::TempConfigHome home_{"store"};
  const fs::path base_ = home_.path();
};

fs::perms mode_of(const fs::path& p) { return fs::status(p).permissions(); }

bool is_uuid_v4(const std::string& s) {
  static const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  return std::regex_match(s, uuid);
}

TEST_F(ConfigStore, FirstStartWritesTheDefaultConfiguration) {
  const AppConfig config = load_config();
  ASSERT_TRUE(fs::exists(file()));
  std::string text = read_file(file());
  // Mask what changes from run to run, then compare with the golden file.
  ASSERT_TRUE(config.install_id && is_uuid_v4(*config.install_id));
  EXPECT_EQ(config.install_date, today_local_date());
  text = std::regex_replace(text, std::regex(*config.install_id), "<install-id>");
  text = std::regex_replace(text, std::regex(*config.install_date), "<today>");
  EXPECT_EQ(text, read_file(fs::path(KESTROVA_TEST_DATA) / "default_config.json"));
  EXPECT_EQ(parse_config_text(read_file(file())).value(), config);
}

TEST_F(ConfigStore, MissingInstallFieldsAreFilledOnceAndWrittenBack) {
  write_file(file(), R"({"hotkey":"Alt+K","pages":[],"install_id":null})");
  const AppConfig first = load_config();
  ASSERT_TRUE(first.install_id && is_uuid_v4(*first.install_id));
  EXPECT_EQ(first.hotkey, "Alt+K");
  const std::string written = read_file(file());
  EXPECT_NE(written.find("\"usage_tracking_enabled\": null\n}"), std::string::npos);

  const AppConfig second = load_config();
  EXPECT_EQ(second, first);
  EXPECT_EQ(read_file(file()), written);
}

TEST_F(ConfigStore, PresentButEmptyInstallIdStays) {
  const std::string text = R"({"hotkey":"K","pages":[],"install_id":"","install_date":"2020-01-01"})";
  write_file(file(), text);
  EXPECT_EQ(load_config().install_id, "");
  EXPECT_EQ(read_file(file()), text);
}

// A file that cannot be read as a configuration gives the defaults, stays byte for byte, and keeps a numbered
// copy that later saves don't touch; the same file found again adds no copy.
TEST_F(ConfigStore, BrokenFileIsLeftAloneAndCopied) {
  const std::string texts[] = {
      "",
      "   \n",
      "\xEF\xBB\xBF{\"hotkey\":\"K\",\"pages\":[]}",
      R"({"hotkey":"K"})",
      R"({"hotkey":5,"pages":[]})",
      "{\"hotkey\":\"K\",\"pages\":[],\"theme\":\"caf\xE9\"}",  // a legacy code page, not UTF-8
      R"({"hotkey":"K","pages":[],})",
  };
  for (std::size_t i = 0; i < std::size(texts); ++i) {
    const std::string& text = texts[i];
    SCOPED_TRACE(i);
    write_file(file(), text);
    const AppConfig a = load_config();
    const AppConfig b = load_config();
    EXPECT_EQ(a.onboarding_completed, false);
    EXPECT_NE(a.install_id, b.install_id);
    EXPECT_EQ(read_file(file()), text);
    const fs::path copy = file().string() + ".broken." + std::to_string(i + 1);
    EXPECT_EQ(read_file(copy), text);
    ASSERT_EQ(config_notices().size(), 1u);
    EXPECT_EQ(config_notices()[0].kind, "broken");
    EXPECT_EQ(config_notices()[0].copy, copy.string());

    ASSERT_TRUE(save_config_file(a));
    EXPECT_EQ(read_file(copy), text);
  }
  // The last few copies stay, each with its own bytes.
  EXPECT_FALSE(fs::exists(file().string() + ".broken.2"));
  EXPECT_EQ(read_file(file().string() + ".broken.3"), texts[2]);
}

// The reason names where the reader stopped, for broken JSON and for a byte that is not UTF-8 alike, and where
// the value stands that valid JSON holds but its field does not take.
TEST_F(ConfigStore, BrokenFileReasonHasLineAndColumn) {
  const std::string head = "{\"hotkey\": \"K\", \"pages\": [\n  {\"id\": \"p\", \"name\": \"P\", \"snippets\": [\n    ";
  const std::string snippet = "{\"id\": \"s\", \"name\": \"S\", \"content\": \"x\", ";
  const std::pair<std::string, std::string> cases[] = {
      {"{\n  \"hotkey\": \"K\",\n  \"pages\": [,]\n}", "at line 3 column 13"},
      {"{\"hotkey\": \"K\",\n\"pages\": [], \"theme\": \"a\xFF\"}", "invalid UTF-8 at line 2 column 25"},
      {head + snippet + "\"col\": \"1\"}]}]}", "invalid type: string \"1\", expected u32 at line 3 column 53"},
      {head + "{\"id\": \"t\", \"name\": \"T\", \"content\": \"y\"},\n    " + snippet + "\"row\": -1}]}]}",
       "invalid value: integer `-1`, expected u32 at line 4 column 53"},
      {head + snippet + "\"col_span\": 4294967296}]}]}", "expected u32 at line 3 column 58"},
      {head + snippet + "\"id\": \"again\"}]}]}", "duplicate field `id` at line 3 column 52"},
      {head + "]}, {\"id\": \"q\", \"snippets\": []}]}", "missing field `name` at line 3 column 9"},
      {head + "], \"cell_budget\": 1" + std::string(399, '0') + "}]}", "number out of range at line 3 column 423"},
      {head + "], \"name\": \"\\ud800\"}]}", "unexpected end of hex escape at line 3 column 23"},
      {"{\"hotkey\": \"K\", \"pages\": [], \"page_hotkeys\": {\"p\": \"A\",\n  \"q\": 1}}",
       "invalid type: integer `1`, expected a string at line 2 column 8"},
  };
  for (const auto& [text, where] : cases) {
    write_file(file(), text);
    load_config();
    ASSERT_EQ(config_notices().size(), 1u);
    EXPECT_NE(config_notices()[0].reason.find(where), std::string::npos) << config_notices()[0].reason;
  }
}

// Something that is no file where config.json should be: nothing is written over it until the user chooses to
// start afresh, which keeps it aside whole.
TEST_F(ConfigStore, UnreadableFileIsNeverReplaced) {
  fs::create_directories(file());
  write_file(file() / "inside", "mine");
  EXPECT_EQ(load_config().onboarding_completed, false);
  ASSERT_EQ(config_notices().size(), 1u);
  EXPECT_EQ(config_notices()[0].kind, "unreadable");
  EXPECT_EQ(config_notices()[0].file, file().string());

  const auto refused = save_config_file(default_config());
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("Not saved"), std::string::npos) << refused.error();
  EXPECT_EQ(read_file(file() / "inside"), "mine");

  const auto kept = start_config_afresh();
  ASSERT_TRUE(kept) << kept.error();
  EXPECT_EQ(*kept, file().string() + ".unreadable.1");
  EXPECT_EQ(read_file(fs::path(*kept) / "inside"), "mine");
  EXPECT_TRUE(config_notices().empty());
  AppConfig config = default_config();
  config.hotkey = "Alt+A";
  ASSERT_TRUE(save_config_file(config));
  EXPECT_EQ(read_file(file()), to_indented_json(config));
}

// A file its user may not read (mode 000, or another owner's): as a user the system holds to its rights, the
// start names the file and the command that mends it, saves leave its bytes alone, and a start after the mend
// reads it. Run in a child that is no superuser, who could read any file.
TEST_F(ConfigStore, FileWithoutReadRightIsNeverReplaced) {
  const std::string text = R"({"hotkey":"Alt+M","pages":[],"install_id":"i","install_date":"2020-01-01"})";
  write_file(file(), text);
  EXPECT_EXIT(
      {
        if (::geteuid() == 0) {
          for (const auto& e : fs::recursive_directory_iterator(base_)) {
            static_cast<void>(::chown(e.path().c_str(), 65534, 65534));
          }
          static_cast<void>(::chown(base_.c_str(), 65534, 65534));
          if (::setgid(65534) != 0 || ::setuid(65534) != 0) std::_Exit(2);
        }
        fs::permissions(file(), fs::perms::none);
        const auto fail = [](const char* what) {
          std::fprintf(stderr, "FAILED: %s\n", what);
          std::_Exit(1);
        };
        if (load_config().hotkey != "Ctrl+Space") fail("defaults");
        const auto notices = config_notices();
        if (notices.size() != 1 || notices[0].kind != "unreadable") fail("notice");
        if (notices[0].fix != "chmod u+rw '" + file().string() + "'") fail("fix");
        if (save_config_file(default_config())) fail("save refused");
        fs::permissions(file(), fs::perms::owner_read | fs::perms::owner_write);
        if (read_file(file()) != text) fail("bytes kept");
        if (save_config_file(default_config())) fail("readable again still needs a start");
        if (load_config().hotkey != "Alt+M" || !config_notices().empty()) fail("read after the mend");
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// A file made unreadable while running is written back readable by its user, its other bits kept.
TEST_F(ConfigStore, WrittenFileAlwaysGainsReadAndWrite) {
  load_config();
  fs::permissions(file(), fs::perms::group_read);
  ASSERT_TRUE(save_config_file(default_config()));
  EXPECT_EQ(mode_of(file()), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// A file changed on disk since the last read or write is kept aside before a save replaces it; a save after
// it keeps nothing more.
TEST_F(ConfigStore, HandEditIsKeptAsideBeforeASave) {
  load_config();
  const std::string edit = R"({"hotkey":"Alt+E","pages":[]})";
  write_file(file(), edit);
  AppConfig config = default_config();
  config.hotkey = "Alt+W";
  ASSERT_TRUE(save_config_file(config));
  EXPECT_EQ(read_file(file()), to_indented_json(config));
  const fs::path copy = file().string() + ".edited.1";
  EXPECT_EQ(read_file(copy), edit);
  ASSERT_EQ(config_notices().size(), 1u);
  EXPECT_EQ(config_notices()[0].kind, "edited");
  EXPECT_EQ(config_notices()[0].copy, copy.string());

  ASSERT_TRUE(save_config_file(config));
  EXPECT_FALSE(fs::exists(file().string() + ".edited.2"));
  // A file removed and made anew by hand counts as an edit too.
  const std::string again = R"({"hotkey":"Alt+F","pages":[]})";
  fs::remove(file());
  write_file(file(), again);
  ASSERT_TRUE(save_config_file(config));
  EXPECT_EQ(read_file(file().string() + ".edited.2"), again);
}

// A link that leads nowhere is named at start, with what would mend it when no file could be made there.
TEST_F(ConfigStore, DanglingLinkIsNamed) {
  fs::create_directories(file().parent_path());
  const fs::path target = base_ / "dotfiles" / "kestrova.json";
  fs::create_symlink(target, file());
  load_config();
  ASSERT_EQ(config_notices().size(), 1u);
  EXPECT_EQ(config_notices()[0].kind, "dangling-link");
  EXPECT_NE(config_notices()[0].reason.find(target.string()), std::string::npos) << config_notices()[0].reason;
  EXPECT_EQ(config_notices()[0].fix, "mkdir -p '" + target.parent_path().string() + "'");
  EXPECT_TRUE(fs::is_symlink(file()));
}

TEST_F(ConfigStore, OlderFolderTakesTheNewName) {
  const std::string text = R"({"hotkey":"Ctrl+Q","pages":[],"install_id":"abc","install_date":"2020-01-01"})";
  write_file(base_ / "quick-cards" / "config.json", text);
  const AppConfig config = load_config();
  EXPECT_EQ(config.hotkey, "Ctrl+Q");
  EXPECT_EQ(config.install_id, "abc");
  EXPECT_FALSE(fs::exists(base_ / "quick-cards"));
  EXPECT_EQ(read_file(file()), text);
}

TEST_F(ConfigStore, OlderFolderIsLeftAloneWhenBothExist) {
  write_file(base_ / "quick-cards" / "config.json", R"({"hotkey":"Ctrl+Q","pages":[]})");
  fs::create_directories(base_ / "kestrova");
  const AppConfig config = load_config();
  EXPECT_EQ(config.hotkey, "Ctrl+Space");
  EXPECT_TRUE(fs::exists(base_ / "quick-cards" / "config.json"));
}

TEST_F(ConfigStore, SaveReplacesTheFileWholeAndLeavesNoTemporaryFiles) {
  AppConfig config = default_config();
  config.hotkey = "Ctrl+1";
  save_config_file(config);
  config.hotkey = "Ctrl+2";
  save_config_file(config);
  EXPECT_EQ(read_file(file()), to_indented_json(config));
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(base_ / "kestrova")) ++entries;
  EXPECT_EQ(entries, 1u);
}

// config.json kept in a dotfiles folder through a link (absolute, relative, or a link to a link) stays a link
// after a save; the file it leads to is replaced with its mode kept, and nothing is left beside either.
TEST_F(ConfigStore, ALinkedFileStaysALinkAndKeepsItsMode) {
  for (const std::string way : {"absolute", "relative", "chain"}) {
    SCOPED_TRACE(way);
    fs::remove_all(base_ / "kestrova");
    fs::remove_all(base_ / "dotfiles");
    const fs::path real = base_ / "dotfiles" / "kestrova.json";
    write_file(real, to_indented_json(default_config()));
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_directories(base_ / "kestrova");
    if (way == "absolute") fs::create_symlink(real, file());
    if (way == "relative") fs::create_symlink("../dotfiles/kestrova.json", file());
    if (way == "chain") {
      fs::create_symlink(real, base_ / "dotfiles" / "current.json");
      fs::create_symlink(base_ / "dotfiles" / "current.json", file());
    }
    load_config();  // each way is a start of its own, not a file replaced under a running program
    AppConfig config = default_config();
    config.hotkey = "Ctrl+Shift+K";
    save_config_file(config);
    EXPECT_TRUE(fs::is_symlink(file()));
    EXPECT_EQ(read_file(real), to_indented_json(config));
    EXPECT_EQ(mode_of(real), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(base_ / "kestrova")) ++entries;
    EXPECT_EQ(entries, 1u);
    entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(base_ / "dotfiles")) ++entries;
    EXPECT_EQ(entries, way == "chain" ? 2u : 1u);
  }
}

TEST_F(ConfigStore, ANewFileIsTheUsersAlone) {
  save_config_file(default_config());
  EXPECT_EQ(mode_of(file()), fs::perms::owner_read | fs::perms::owner_write);
}

// A file where the folder should be: nothing can be read or written, and the program runs on defaults.
TEST_F(ConfigStore, UnusableFolderFallsBackToDefaults) {
  write_file(base_ / "kestrova", "not a folder");
  const AppConfig config = load_config();
  EXPECT_EQ(config.hotkey, "Ctrl+Space");
  save_config_file(config);
  EXPECT_EQ(read_file(base_ / "kestrova"), "not a folder");
}

TEST(InstallId, IsARandomVersionFourUuid) {
  const std::string a = new_install_id();
  EXPECT_TRUE(is_uuid_v4(a)) << a;
  EXPECT_NE(a, new_install_id());
}

}  // namespace
}  // namespace kestrova
