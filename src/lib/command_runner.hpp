// Running a command snippet's command line through the system shell.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace kestrova {

// What is kept of each output stream; the rest is read and dropped so the command can finish.
inline constexpr std::size_t kCommandOutputCap = 16u << 20;

// Runs `command` with "/bin/sh" "-c" and waits for it. Exit status 0: the trimmed standard output. Otherwise
// fails with the trimmed standard error, else the trimmed standard output, else a text naming the exit code.
std::expected<std::string, std::string> run_command_cmd(std::string_view command);

}  // namespace kestrova
