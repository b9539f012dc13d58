// What a file snippet would open: full paths only, the home folder's bounds with links and ".." followed, and
// files that run.
#include "lib/file_opening.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

namespace kestrova {
namespace {

namespace fs = std::filesystem;

TEST(FileToOpen, AsksForProgramsAndFilesOutsideHomeAndRefusesPathsThatAreNotFull) {
  char pattern[] = "/tmp/kestrova-open-XXXXXX";
  const fs::path root = mkdtemp(pattern);
  const fs::path home = root / "home";
  fs::create_directories(home / "docs");
  fs::create_directories(root / "elsewhere");
  std::ofstream(home / "docs" / "notes.txt") << "x";
  std::ofstream(home / "docs" / "tool") << "#!/bin/sh\n";
  fs::permissions(home / "docs" / "tool", fs::perms(0755));
  std::ofstream(root / "elsewhere" / "report.pdf") << "x";
  fs::create_symlink(root / "elsewhere" / "report.pdf", home / "docs" / "link.pdf");

  struct Case {
    fs::path path;
    bool outside_home;
    bool executable;
  };
  const Case cases[] = {
      {home / "docs" / "notes.txt", false, false},
      {home / "docs", false, false},                             // a folder is not run, whatever its mode
      {home / "docs" / "tool", false, true},                     // an execute bit
      {home / "Downloads" / "Setup.EXE", false, true},           // a kind that Wine runs, even not there yet
      {home / "docs" / "app.jar", false, true},
      {root / "elsewhere" / "report.pdf", true, false},
      {home / "docs" / "link.pdf", true, false},                 // a link out of the home folder
      {home / "docs" / ".." / ".." / "elsewhere" / "report.pdf", true, false},
      {root / "home2" / "x.txt", true, false},                   // a folder whose name only begins like home's
  };
  for (const Case& c : cases) {
    auto r = check_file_to_open(c.path.string(), home);
    ASSERT_TRUE(r) << c.path << ": " << r.error();
    EXPECT_EQ(r->outside_home, c.outside_home) << c.path;
    EXPECT_EQ(r->executable, c.executable) << c.path;
    EXPECT_EQ(r->needs_asking(), c.outside_home || c.executable) << c.path;
  }
  for (const char* relative : {"notes.txt", "docs/tool", "~/notes.txt", "./x", ""}) {
    auto r = check_file_to_open(relative, home);
    ASSERT_FALSE(r) << relative;
    EXPECT_EQ(r.error(), "\"" + std::string(relative) +
                             "\" is not a full path: a file snippet names its file from the root folder (\"/...\")");
  }
  fs::remove_all(root);
}

}  // namespace
}  // namespace kestrova
