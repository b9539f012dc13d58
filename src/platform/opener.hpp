// Opening an address or a file with the user's default program, through GIO (never a shell).
#pragma once

#include <expected>
#include <string>

namespace kestrova::platform {

std::expected<void, std::string> open_url(const std::string& url);
std::expected<void, std::string> open_path(const std::string& path);

}  // namespace kestrova::platform
