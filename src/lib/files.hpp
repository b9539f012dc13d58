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
// target, so a crash or a full disk leaves the old file or the new one, never a torn one. False on failure.
bool write_file_atomically(const std::filesystem::path& target, std::string_view content);

}  // namespace kestrova
