// The configuration folder and "config.json" under a throwaway XDG_CONFIG_HOME.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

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

// An unreadable file gives the defaults, stays byte for byte, and keeps a copy that later saves don't touch.
TEST_F(ConfigStore, UnreadableFileIsLeftAloneAndCopied) {
  const std::string texts[] = {
      "",
      "   \n",
      "\xEF\xBB\xBF{\"hotkey\":\"K\",\"pages\":[]}",
      R"({"hotkey":"K"})",
      R"({"hotkey":5,"pages":[]})",
      "{\"hotkey\":\"K\",\"pages\":[],\"theme\":\"caf\xE9\"}",  // a legacy code page, not UTF-8
      R"({"hotkey":"K","pages":[],})",
  };
  for (const auto& text : texts) {
    write_file(file(), text);
    const AppConfig a = load_config();
    const AppConfig b = load_config();
    EXPECT_EQ(a.onboarding_completed, false) << text;
    EXPECT_NE(a.install_id, b.install_id);
    EXPECT_EQ(read_file(file()), text);
    EXPECT_EQ(read_file(file().string() + ".broken"), text);

    save_config_file(a);
    EXPECT_EQ(read_file(file().string() + ".broken"), text);
  }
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

fs::perms mode_of(const fs::path& p) { return fs::status(p).permissions(); }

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
