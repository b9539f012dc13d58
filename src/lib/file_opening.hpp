// What a file snippet from an imported page would open, for the question the page asks before it opens it the
// first time: a program (or a file that a registered program runs), or a file outside the user's home.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace kestrova {

struct FileToOpen {
  std::filesystem::path path;  // as it resolves, links and ".." followed
  bool outside_home = false;
  bool executable = false;  // a regular file with an execute bit, or of a kind that runs (".exe", ".jar", ".desktop"...)
  bool needs_asking() const { return outside_home || executable; }
};

// Fails, with the reason, for a path that is not a full one: it would be read against the program's working
// folder, which the user never chose. A path that does not exist is no failure here (opening it reports that).
std::expected<FileToOpen, std::string> check_file_to_open(std::string_view path, const std::filesystem::path& home);

}  // namespace kestrova
