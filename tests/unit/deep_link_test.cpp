// The link prefix and the hand-off file written at start.
#include "lib/deep_link.hpp"
#include "temp_folder.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace kestrova {
namespace {

namespace fs = std::filesystem;

// Checks which arguments count as a link, what hand_off_command_line leaves on disk for an
// argument list, and which folder private_runtime_dir picks from the environment. The hand-off
// tests share a fixture holding the folder and the file path; the folder tests build their own
// directories. Those also set process-wide environment variables and unset them at the end, so
// tests that read them cannot run beside these in one process.
TEST(DeepLink, PrefixIsExactAndByteForByte) {
  EXPECT_TRUE(is_deep_link("kestrova://"));
  EXPECT_TRUE(is_deep_link("kestrova://import/abc"));
  EXPECT_FALSE(is_deep_link("KESTROVA://import/abc"));
  EXPECT_FALSE(is_deep_link("kestrova:/import"));
  EXPECT_FALSE(is_deep_link("kestrova:/"));
  EXPECT_FALSE(is_deep_link(" kestrova://x"));
}

class Handoff : public ::testing::Test {
 protected:
  std::string content() { return testing::read_file(file_); }

  testing::TempFolder folder_{"handoff"};
  // Members are initialised in the order declared, and each path is built from the member above
  // it, so this order must stay.
  const fs::path dir_ = folder_.path();
  const fs::path file_ = dir_ / "kestrova-deeplink.txt";
};

TEST_F(Handoff, TheFirstLinkIsWrittenUnchangedWithMode0600) {
  std::vector<std::string> args = {"/usr/bin/kestrova", "--x", "kestrova://import/A|b c", "kestrova://second"};
  EXPECT_TRUE(hand_off_command_line(args, file_));
  EXPECT_EQ(content(), "kestrova://import/A|b c");
  struct stat st{};
  ASSERT_EQ(::stat(file_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // One entry in the folder means that no helper file was left beside the hand-off file.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(Handoff, WithoutALinkAnOldFileIsDeleted) {
  for (std::vector<std::string> args : {std::vector<std::string>{"kestrova"},
                                        std::vector<std::string>{"kestrova", "KESTROVA://import/x"},
                                        std::vector<std::string>{"kestrova", "kestrova:/import/x"}}) {
    // The unnamed stream closes at the end of this statement, so the old text is on disk before
    // the call.
    std::ofstream(file_) << "kestrova://old";
    EXPECT_FALSE(hand_off_command_line(args, file_));
    EXPECT_FALSE(fs::exists(file_));
  }
}

TEST_F(Handoff, ASymbolicLinkInItsPlaceIsReplacedNotFollowed) {
  const fs::path target = dir_ / "victim";
  std::ofstream(target) << "keep";
  fs::create_symlink(target, file_);
  std::vector<std::string> args = {"kestrova", "kestrova://x"};
  EXPECT_TRUE(hand_off_command_line(args, file_));
  // is_symlink looks at the entry itself; reading the content alone would also succeed through a
  // link.
  EXPECT_FALSE(fs::is_symlink(file_));
  EXPECT_EQ(content(), "kestrova://x");
  std::ifstream in(target);
  std::string kept;
  in >> kept;
  EXPECT_EQ(kept, "keep");
}

TEST(PrivateRuntimeDir, AFolderOthersCanEnterIsNotUsed) {
  const fs::path open_dir = fs::temp_directory_path() / ("kestrova-open-" + std::to_string(::getpid()));
  // The umask affects the mode given here, so the chmod that follows sets 0755 exactly.
  fs::create_directories(open_dir);
  ::chmod(open_dir.c_str(), 0755);
  const fs::path tmp = fs::temp_directory_path() / ("kestrova-tmp-" + std::to_string(::getpid()));
  fs::create_directories(tmp);
  setenv("XDG_RUNTIME_DIR", open_dir.c_str(), 1);
  setenv("TMPDIR", tmp.c_str(), 1);
  auto dir = private_runtime_dir();
  ASSERT_TRUE(dir.has_value());
  EXPECT_EQ(*dir, tmp / ("kestrova-" + std::to_string(::getuid())));
  struct stat st{};
  ASSERT_EQ(::lstat(dir->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ::chmod(open_dir.c_str(), 0700);
  // With mode 0700 the same folder is accepted, ahead of TMPDIR and without a subfolder of its
  // own.
  EXPECT_EQ(private_runtime_dir(), open_dir);
  unsetenv("XDG_RUNTIME_DIR");
  unsetenv("TMPDIR");
  fs::remove_all(open_dir);
  fs::remove_all(tmp);
}

// Another user made "<tmp>/kestrova-<uid>" first: every start of ours uses a folder in our cache instead.
TEST(PrivateRuntimeDir, ANameAnotherUserTookFallsBackToOurCacheFolder) {
  const fs::path tmp = fs::temp_directory_path() / ("kestrova-squat-" + std::to_string(::getpid()));
  const fs::path squatted = tmp / ("kestrova-" + std::to_string(::getuid()));
  // Mode 0700 is set exactly, so after a successful chown only the owner is wrong.
  fs::create_directories(squatted);
  ::chmod(squatted.c_str(), 0700);
  const bool other_owner = ::chown(squatted.c_str(), 65534, 65534) == 0;  // needs root; else a link
  if (!other_owner) {
    fs::remove(squatted);
    // The link leads to a real directory, so a check that followed it would find a folder.
    fs::create_symlink("/", squatted);
  }
  unsetenv("XDG_RUNTIME_DIR");
  setenv("TMPDIR", tmp.c_str(), 1);
  setenv("XDG_CACHE_HOME", (tmp / "cache").c_str(), 1);
  auto dir = private_runtime_dir();
  ASSERT_TRUE(dir.has_value());
  EXPECT_EQ(*dir, tmp / "cache" / "kestrova-run");
  struct stat st{};
  ASSERT_EQ(::lstat(dir->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(private_runtime_dir(), dir);  // the next start finds the same one
  unsetenv("TMPDIR");
  unsetenv("XDG_CACHE_HOME");
  // remove_all deletes a symbolic link itself and does not follow it, so the link to "/" is
  // harmless here.
  fs::remove_all(tmp);
}

}  // namespace
}  // namespace kestrova
