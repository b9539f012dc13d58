// Temporary files of a write that was killed: the next start removes them, and only them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "lib/files.hpp"
#include "temp_folder.hpp"

namespace kestrova {
namespace {

namespace fs = std::filesystem;

class TemporaryFiles : public ::testing::Test {
 protected:
  // A pid that no process has any more: a child that has ended and been reaped.
  static pid_t gone_pid() {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    return child;
  }
  fs::path touch(const std::string& name, std::chrono::hours age = std::chrono::hours(0)) {
    const fs::path p = dir_ / name;
    std::ofstream(p) << "partial";
    fs::last_write_time(p, fs::file_time_type::clock::now() - age);
    return p;
  }
  std::size_t entries() { return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), {})); }

  testing::TempFolder folder_{"temporary"};
  const fs::path dir_ = folder_.path();
};

// A writer killed between creating its temporary file and renaming it, as a crash during a save leaves it.
TEST_F(TemporaryFiles, AKilledWritersFileIsRemovedAtTheNextStart) {
  const fs::path target = dir_ / "config.json";
  std::ofstream(target) << "{}";
  const pid_t child = fork();
  if (child == 0) {
    auto created = create_temporary_file(target);
    if (!created) _exit(1);
    static_cast<void>(::write(created->fd, "half", 4));
    ::kill(::getpid(), SIGKILL);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_EQ(entries(), 2u);
  EXPECT_EQ(remove_stale_temporary_files(dir_, "config.json"), 1u);
  EXPECT_EQ(entries(), 1u);
  EXPECT_TRUE(fs::exists(target));
}

// Nothing a live writer still has, nothing that is not ours.
TEST_F(TemporaryFiles, OnlyOurOwnFilesWhoseWriterIsGoneAreRemoved) {
  const std::string gone = std::to_string(gone_pid());
  auto mine = create_temporary_file(dir_ / "config.json");  // this process writes it
  ASSERT_TRUE(mine.has_value());
  touch(".config.json.kestrova-1-abc123.tmp");  // pid 1 runs
  // Its writer's pid is gone here, but someone (another pid namespace, say) still holds it open and locked.
  const fs::path held = touch(".config.json.kestrova-" + gone + "-held00.tmp");
  const int holder = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  touch(".usage.jsonl.kestrova-" + gone + "-other0.tmp");              // another file's: not asked for
  touch("config.json.kestrova-" + gone + "-nodot0.tmp");                // not our pattern
  touch(".config.json.kestrova-" + gone + "-abc.tmp.bak");              // not our pattern
  touch(".config.json.backup", std::chrono::hours(5));                   // the user's own
  touch(".config.json.Ab12cd");                                          // an earlier version's, but recent
  fs::create_directory(dir_ / (".config.json.kestrova-" + gone + "-dir000.tmp"));
  fs::create_symlink(dir_ / "elsewhere", dir_ / (".config.json.kestrova-" + gone + "-link00.tmp"));
  const std::size_t before = entries();

  EXPECT_EQ(remove_stale_temporary_files(dir_, "config.json"), 0u);
  EXPECT_EQ(entries(), before);
  ::close(holder);
  ::close(mine->fd);

  touch(".config.json.kestrova-" + gone + "-stale0.tmp");
  touch(".config.json.Ab12cd", std::chrono::hours(2));          // an earlier version's, an hour old
  touch(".kestrova.update-x7Yk2Q", std::chrono::hours(2));      // an earlier installation's
  EXPECT_EQ(remove_stale_temporary_files(dir_, "config.json"), 3u);  // the stale one, the held one, the old one
  EXPECT_EQ(remove_stale_temporary_files(dir_, "kestrova"), 1u);
  EXPECT_TRUE(fs::exists(mine->path));
  EXPECT_TRUE(fs::exists(dir_ / ".config.json.backup"));
  EXPECT_TRUE(fs::exists(dir_ / (".usage.jsonl.kestrova-" + gone + "-other0.tmp")));
}

}  // namespace
}  // namespace kestrova
