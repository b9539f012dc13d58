// Every file the program reads, put there as something that is no readable file: a folder, a named pipe, a link
// that leads nowhere, a file whose reading fails. Each read answers at once, as for a file that cannot be read;
// none blocks or throws.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "fake_app.hpp"
#include "fake_dialogs.hpp"
#include "lib/config_store.hpp"
#include "lib/deep_link.hpp"
#include "lib/files.hpp"
#include "lib/page_files.hpp"
#include "lib/usage_log.hpp"
#include "temp_folder.hpp"

namespace kestrova {
namespace {

namespace fs = std::filesystem;

enum class Kind { folder, fifo, dangling_link, unreadable };

const Kind kKinds[] = {Kind::folder, Kind::fifo, Kind::dangling_link, Kind::unreadable};

std::string name(Kind k) {
  switch (k) {
    case Kind::folder: return "folder";
    case Kind::fifo: return "named pipe";
    case Kind::dangling_link: return "dangling link";
    case Kind::unreadable: return "unreadable";
  }
  return "";
}

// Puts a file of kind `k` at `p`.
void make(Kind k, const fs::path& p) {
  fs::create_directories(p.parent_path());
  switch (k) {
    case Kind::folder:
      fs::create_directories(p / "inside");
      break;
    case Kind::fifo:
      ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
      break;
    case Kind::dangling_link:
      fs::create_symlink(p.parent_path() / (p.filename().string() + "-is-gone"), p);
      break;
    case Kind::unreadable:
      if (::geteuid() != 0) {
        std::ofstream(p) << "{}";
        fs::permissions(p, fs::perms::none);
      } else {
        // Permissions do not stop root: a file the kernel refuses to read from the start (EIO) does.
        fs::create_symlink("/proc/self/mem", p);
      }
      break;
  }
}

using testing::read_file;

class FileKinds : public ::testing::Test {
 protected:
  void SetUp() override {
    // A read that blocks on a named pipe would hold the test for good: it ends the test instead.
    alarm(60);
  }
  void TearDown() override { alarm(0); }
  void reset() {
    fs::remove_all(base_);
    fs::create_directories(base_);
  }
  fs::path folder() const { return base_ / "kestrova"; }

  testing::TempConfigHome home_{"kinds"};
  const fs::path base_ = home_.path();
};

TEST_F(FileKinds, TheReaderRefusesAllButRegularFilesWithTheReason) {
  for (Kind k : kKinds) {
    SCOPED_TRACE(name(k));
    reset();
    const fs::path p = base_ / "file";
    make(k, p);
    auto read = read_regular_file(p);
    ASSERT_FALSE(read.has_value());
    const std::string expected[] = {"Is a directory (os error 21)", "it is a named pipe",
                                    "No such file or directory (os error 2)",
                                    ::geteuid() != 0 ? "Permission denied (os error 13)" : "Input/output error (os error 5)"};
    EXPECT_EQ(read.error().reason, expected[static_cast<int>(k)]);
  }
  reset();
  std::ofstream(base_ / "file") << "12345";
  EXPECT_EQ(read_regular_file(base_ / "file").value(), "12345");
  EXPECT_EQ(read_regular_file(base_ / "file", {.max_bytes = 4}).error().kind, ReadFailure::too_large);
  fs::create_symlink(base_ / "file", base_ / "link");
  EXPECT_EQ(read_regular_file(base_ / "link").value(), "12345");
  EXPECT_EQ(read_regular_file(base_ / "link", {.follow_links = false}).error().error, ELOOP);
}

// A start comes up with the default configuration. What stood there stays for the user to look at (only the
// dangling link, like a missing file, gets the defaults written where it leads); no copy is made of what
// has no content to copy.
TEST_F(FileKinds, LoadingTheConfigurationFallsBackToTheDefaults) {
  for (Kind k : kKinds) {
    SCOPED_TRACE(name(k));
    reset();
    const fs::path file = folder() / "config.json";
    make(k, file);
    const AppConfig config = load_config();
    EXPECT_EQ(config.hotkey, "Ctrl+Space");
    EXPECT_EQ(config.onboarding_completed, false);
    EXPECT_FALSE(fs::exists(folder() / "config.json.broken"));
    if (k == Kind::folder) {
      EXPECT_TRUE(fs::is_directory(file));
    }
    if (k == Kind::fifo) {
      EXPECT_TRUE(fs::is_fifo(file));
    }
    if (k == Kind::dangling_link) {
      EXPECT_TRUE(fs::is_symlink(file));
      EXPECT_EQ(parse_config_text(read_file(file)).value(), config);
    }
  }
}

TEST_F(FileKinds, StatisticsOfALogThatCannotBeReadAreEmpty) {
  for (Kind k : kKinds) {
    SCOPED_TRACE(name(k));
    reset();
    make(k, folder() / "usage.jsonl");
    testing::FakeApp app;
    const UsageStats stats = get_usage_stats(*app.states().config);
    EXPECT_EQ(stats.total_uses, 0u);
    EXPECT_TRUE(stats.uses_per_snippet.empty());
  }
}

// Recording a use appends to the log: a folder or a named pipe in its place is a failure at once, a dangling
// link is followed as a file that is not there yet.
TEST_F(FileKinds, RecordingAUseNeverWaitsOnThePlaceOfTheLog) {
  for (Kind k : {Kind::folder, Kind::fifo, Kind::dangling_link}) {
    SCOPED_TRACE(name(k));
    reset();
    make(k, folder() / "usage.jsonl");
    testing::FakeApp app;
    auto recorded = record_snippet_use("p", "s", *app.states().config, app, std::chrono::system_clock::now());
    EXPECT_EQ(recorded.has_value(), k == Kind::dangling_link);
  }
}

TEST_F(FileKinds, ImportingAnswersWhyTheFileCannotBeRead) {
  for (Kind k : kKinds) {
    SCOPED_TRACE(name(k));
    reset();
    const fs::path file = base_ / "pages.kesp";
    make(k, file);
    testing::FakeDialogs dialogs;
    dialogs.choose_path(file);
    auto imported = import_pages_cmd(dialogs);
    ASSERT_FALSE(imported.has_value());
    EXPECT_TRUE(imported.error().starts_with("Failed to read file: ")) << imported.error();
  }
}

TEST_F(FileKinds, AHandOffFileThatIsNoFileIsLeftAndGivesNoLink) {
  for (Kind k : kKinds) {
    SCOPED_TRACE(name(k));
    reset();
    const fs::path file = base_ / "handoff";
    make(k, file);
    EXPECT_EQ(take_handoff_file(file), std::nullopt);
    EXPECT_TRUE(fs::exists(fs::symlink_status(file)));
  }
}

}  // namespace
}  // namespace kestrova
