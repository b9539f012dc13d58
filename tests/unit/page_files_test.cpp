// Page files and pickers with a fake dialog layer: the dialogs asked for, cancels, unreadable files and the
// write through a temporary file.
#include "lib/page_files.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "fake_dialogs.hpp"
#include "temp_folder.hpp"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using testing::FakeDialogs;

// Googletest builds a new fixture for each test, so queued dialog answers and recorded requests
// don't carry over. TearDown runs before the members are destroyed, so the folder has its owner's
// rights back by the time folder_ goes.
class PageFiles : public ::testing::Test {
 protected:
  // A test may leave the folder closed to its owner.
  void TearDown() override { ::chmod(dir_.c_str(), 0700); }
  static std::string read(const fs::path& p) { return testing::read_file(p); }
  // Counts direct children only: a subfolder counts as one, whatever it holds.
  std::size_t entries() { return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), {})); }

  FakeDialogs dialogs_;
  testing::TempFolder folder_{"files"};
  // Initialised from folder_, so it must stay declared after it.
  const fs::path dir_ = folder_.path();
};

TEST_F(PageFiles, ExportAsksForTheSaveDialogAndWritesTheTextUnchanged) {
  const fs::path target = dir_ / "My_Pages.kesp";
  dialogs_.choose_path(target);
  // Line breaks, a four-byte UTF-8 character and no final newline: escaping, re-formatting or an
  // added newline would show in the comparison.
  const std::string text = "{\n  \"pages\": [\"\xf0\x9f\x93\x8b\"]\n}";
  EXPECT_EQ(export_pages_cmd(dialogs_, text, "My_Pages.kesp"), target.string());
  EXPECT_EQ(read(target), text);
  EXPECT_EQ(entries(), 1u);  // no temporary file left

  auto r = dialogs_.requests().at(0);
  EXPECT_EQ(r.kind, DialogKind::save_file);
  EXPECT_EQ(r.title, "Export Pages");
  EXPECT_EQ(r.suggested_name, "My_Pages.kesp");
  // An assertion that ends the test, because the lines below index into the list.
  ASSERT_EQ(r.filters.size(), 2u);
  EXPECT_EQ(r.filters[0].name, "Kestrova Pages");
  EXPECT_EQ(r.filters[0].extensions, std::vector<std::string>{"kesp"});
  EXPECT_EQ(r.filters[1].name, "JSON");
  EXPECT_EQ(r.filters[1].extensions, std::vector<std::string>{"json"});
}

TEST_F(PageFiles, ExportReplacesAFileWholeAndLeavesNewAndReplacedFilesToTheUserAlone) {
  const fs::path target = dir_ / "team.kesp";
  // Much longer than the two bytes that replace it, so writing over the start without truncating
  // would leave x's behind.
  std::ofstream(target) << std::string(5000, 'x');
  ::chmod(target.c_str(), 0644);
  const mode_t umask_before = ::umask(0);  // a permissive umask gives the new file nothing more
  dialogs_.choose_path(target);
  ASSERT_TRUE(export_pages_cmd(dialogs_, "{}", "team.kesp").has_value());
  EXPECT_EQ(read(target), "{}");
  const fs::path fresh = dir_ / "fresh.kesp";
  dialogs_.choose_path(fresh);
  ASSERT_TRUE(export_pages_cmd(dialogs_, "{}", "fresh.kesp").has_value());
  ::umask(umask_before);
  for (const fs::path& p : {target, fresh}) {
    struct stat st{};
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    // The mask drops the file type bits. The target started at 0644, so 0600 shows that a replaced
    // file's mode is not carried over; the fresh file shows the same for a new one under a umask
    // of 0.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << p;
  }
}

TEST_F(PageFiles, AFailedExportLeavesTheExistingFileAsItWas) {
  const fs::path target = dir_ / "keep.kesp";
  std::ofstream(target) << "old content";
  ::chmod(dir_.c_str(), 0500);  // no temporary file can be made beside it
  dialogs_.choose_path(target);
  auto r = export_pages_cmd(dialogs_, "new", "keep.kesp");
  if (::getuid() != 0) {  // root writes anywhere
    ASSERT_FALSE(r.has_value());
    EXPECT_THAT(r.error(), ::testing::MatchesRegex("Failed to write file: .* \\(os error [0-9]+\\)"));
    // Mode 0500 still lets the owner list and read, so the old content can be checked while the
    // folder is closed to writing.
    EXPECT_EQ(read(target), "old content");
  }
  ::chmod(dir_.c_str(), 0700);
  // The rename fails after the write: the temporary file goes, what stood there stays.
  fs::remove(target);
  // A file cannot be renamed onto a folder, so this name lets the temporary file be written beside
  // it and fails only at the last step.
  fs::create_directory(dir_ / "taken.kesp");
  std::ofstream(dir_ / "taken.kesp" / "inside") << "kept";
  dialogs_.choose_path(dir_ / "taken.kesp");
  r = export_pages_cmd(dialogs_, "new", "taken.kesp");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "Failed to write file: Is a directory (os error 21)");
  EXPECT_EQ(read(dir_ / "taken.kesp" / "inside"), "kept");
  // The one entry is taken.kesp itself, since the earlier target was removed above; a leftover
  // temporary file would make it two.
  EXPECT_EQ(entries(), 1u);

  // The parent folder does not exist, and the export reports that rather than creating it.
  dialogs_.choose_path(dir_ / "missing-folder" / "x.kesp");
  r = export_pages_cmd(dialogs_, "new", "x.kesp");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "Failed to write file: No such file or directory (os error 2)");
}

// Export and import tell a cancel from a location without a path by their error texts. The pickers
// have no error to give: a cancelled file picker and a folder picker given a non-path both answer
// nullopt.
TEST_F(PageFiles, CancelsAndLocationsThatAreNoPaths) {
  dialogs_.cancel_next();
  EXPECT_EQ(export_pages_cmd(dialogs_, "{}", "x.kesp").error(), "Export cancelled");
  dialogs_.choose_non_path();
  EXPECT_EQ(export_pages_cmd(dialogs_, "{}", "x.kesp").error(), "Invalid path");
  dialogs_.cancel_next();
  EXPECT_EQ(import_pages_cmd(dialogs_).error(), "Import cancelled");
  dialogs_.choose_non_path();
  EXPECT_EQ(import_pages_cmd(dialogs_).error(), "Invalid path");
  dialogs_.cancel_next();
  EXPECT_EQ(pick_file_cmd(dialogs_), std::nullopt);
  dialogs_.choose_non_path();
  EXPECT_EQ(pick_folder_cmd(dialogs_), std::nullopt);
}

TEST_F(PageFiles, ImportAnswersTheFileTextOrWhyItCannot) {
  const fs::path file = dir_ / "pages.kesp";
  std::ofstream(file, std::ios::binary) << "\xef\xbb\xbf{}";
  dialogs_.choose_path(file);
  EXPECT_EQ(import_pages_cmd(dialogs_), "\xef\xbb\xbf{}");  // a byte-order mark stays
  auto r = dialogs_.requests().at(0);
  EXPECT_EQ(r.kind, DialogKind::open_file);
  EXPECT_EQ(r.title, "Import Pages");
  ASSERT_EQ(r.filters.size(), 1u);
  EXPECT_EQ(r.filters[0].name, "Kestrova Pages");
  EXPECT_EQ(r.filters[0].extensions, (std::vector<std::string>{"kesp", "json"}));

  // Opening the stream truncates the file, so the byte-order mark is gone. In UTF-8, 0xe9 begins a
  // three-byte sequence, and here nothing follows it.
  std::ofstream(file, std::ios::binary) << "caf\xe9";  // Latin-1
  dialogs_.choose_path(file);
  EXPECT_EQ(import_pages_cmd(dialogs_).error(), "Failed to read file: stream did not contain valid UTF-8");

  dialogs_.choose_path(dir_ / "gone.kesp");
  EXPECT_EQ(import_pages_cmd(dialogs_).error(), "Failed to read file: No such file or directory (os error 2)");

  // The path exists but is a folder, which gives a different system error from the missing file
  // above.
  dialogs_.choose_path(dir_);
  EXPECT_EQ(import_pages_cmd(dialogs_).error(), "Failed to read file: Is a directory (os error 21)");

  // One byte over the limit, grown with zeros instead of writing the content out. The file still
  // starts with the invalid Latin-1 text, so getting the size message shows that the size is
  // judged before the encoding.
  fs::resize_file(file, kMaxBundleFileBytes + 1);
  dialogs_.choose_path(file);
  EXPECT_EQ(import_pages_cmd(dialogs_).error(), "Failed to read file: the file is larger than 50 MB");
}

TEST_F(PageFiles, ThePickersAnswerThePathChosen) {
  dialogs_.choose_path("/home/u/notes.txt");
  EXPECT_EQ(pick_file_cmd(dialogs_), "/home/u/notes.txt");
  // The byte 0xff never occurs in UTF-8. The answer carries U+FFFD (ef bf bd) in its place, so the
  // returned string is valid text but no longer names the same path.
  dialogs_.choose_path("/home/u/\xff");
  EXPECT_EQ(pick_folder_cmd(dialogs_), "/home/u/\xef\xbf\xbd");
  // Requests are kept in the order asked: the file picker first, then the folder picker.
  auto r = dialogs_.requests();
  EXPECT_EQ(r[0].kind, DialogKind::open_file);
  EXPECT_EQ(r[0].title, "Select File");
  EXPECT_TRUE(r[0].filters.empty());
  EXPECT_EQ(r[1].kind, DialogKind::pick_folder);
  EXPECT_EQ(r[1].title, "Select Folder");
}

}  // namespace
}  // namespace kestrova
