// Restarting the program: a child waits until this process has ended (so the single-instance name is free
// again) and then starts the program file with the same arguments.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace kestrova::platform {

// The program file as it was at start (an installed update replaces the file at this path).
std::filesystem::path current_program_path();

// Starts the waiting child; the caller then ends this process. `args` includes the program name first.
std::expected<void, std::string> spawn_after_exit(const std::filesystem::path& program, const std::vector<std::string>& args);

}  // namespace kestrova::platform
