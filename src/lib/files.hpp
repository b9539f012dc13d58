// Whole-file reads and crash-safe whole-file writes.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kestrova {

// The file's bytes, or nothing when it cannot be opened or read.
std::optional<std::string> read_whole_file(const std::filesystem::path& path);

// Writes `content` as the whole file through a temporary file in the same folder, flushed and renamed over the
// target, so a crash or a full disk leaves the old file or the new one, never a torn one. A target that is a
// symbolic link (a dotfiles folder) stays one: the file it leads to is replaced, beside itself. The file keeps
// its mode; a new one is made 0600. False on failure.
bool write_file_atomically(const std::filesystem::path& target, std::string_view content);

// The file a path names once its symbolic links are followed (the path itself when it is none); a link that
// leads nowhere names the file it would lead to.
std::filesystem::path link_target(const std::filesystem::path& path);

}  // namespace kestrova
