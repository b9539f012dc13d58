// Opening an address or a file with the user's default program, through GIO (never a shell).
#pragma once

#include <expected>
#include <optional>
#include <string>

namespace kestrova::platform {

std::expected<void, std::string> open_url(const std::string& url);
// Refuses a path that is not a full one: it would be read against the program's working folder.
std::expected<void, std::string> open_path(const std::string& path);
// The display name of the program that opens `path` by default, or nothing when none is known.
std::optional<std::string> default_program_for(const std::string& path);

}  // namespace kestrova::platform
