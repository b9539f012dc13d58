// "kestrova://" links on the command line and the hand-off file that carries one to the running program.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kestrova {

inline constexpr std::string_view kDeepLinkPrefix = "kestrova://";
inline constexpr std::string_view kHandoffFileName = "kestrova-deeplink.txt";

// At least 11 bytes, the first 11 exactly "kestrova://" (capitals do not match).
bool is_deep_link(std::string_view text);

// A folder only this user can enter: $XDG_RUNTIME_DIR when it is a private folder of ours, else
// "<tmp>/kestrova-<uid>" made with mode 0700, else (another user took that name) "kestrova-run" made with mode
// 0700 in the user's cache folder ($XDG_CACHE_HOME or ~/.cache). None when none can be had.
std::optional<std::filesystem::path> private_runtime_dir();

// The hand-off file in the private runtime folder.
std::optional<std::filesystem::path> handoff_path();

// Writes the first argument that is a link, unchanged, as the whole file (mode 0600, never through a
// symbolic link); without a link deletes the file. Failures are dropped. True when a link was written.
bool hand_off_command_line(std::span<const std::string> args, const std::filesystem::path& path);

// The largest hand-off file read: no single command-line argument can be longer (Linux's MAX_ARG_STRLEN).
inline constexpr std::size_t kMaxHandoffBytes = 128 * 1024;

// One look at the hand-off file: read only when it is a regular file of this user, not a symbolic link, and
// at most kMaxHandoffBytes long. A file that is not valid UTF-8 stays for the next look; any other file that
// was read (a larger one too) is deleted. Gives the trimmed text when it passes the prefix test.
std::optional<std::string> take_handoff_file(const std::filesystem::path& path);

}  // namespace kestrova
