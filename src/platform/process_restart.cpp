#include "platform/process_restart.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "lib/own_environment.hpp"

namespace kestrova::platform {

std::filesystem::path current_program_path() {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : p;
}

std::expected<void, std::string> spawn_after_exit(const std::filesystem::path& program,
                                                  const std::vector<std::string>& args) {
  if (program.empty()) return std::unexpected(std::string("the program's own file is unknown"));
  // Everything the child needs is made before the fork: after it only async-signal-safe calls run.
  const std::string path = program.string();
  std::vector<std::string> copies = args.empty() ? std::vector<std::string>{path} : args;
  std::vector<char*> argv;
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The new program sets its own tuning again; what it inherits is taken for the user's.
  const LaunchEnvironment environment;

  // The child learns of this process's end when the pipe's only writer, this process, is gone.
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(std::string("cannot restart: ") + std::strerror(errno));
  const pid_t child = ::fork();
  if (child < 0) {
    const int e = errno;
    ::close(fds[0]);
    ::close(fds[1]);
    return std::unexpected(std::string("cannot restart: ") + std::strerror(e));
  }
  if (child == 0) {
    // Holding none of this process's connections (display, session bus), the child lets them end with it.
    if (fds[0] > 3) ::close_range(3, static_cast<unsigned>(fds[0]) - 1, 0);
    ::close_range(static_cast<unsigned>(fds[0]) + 1, ~0U, 0);
    char byte;
    while (::read(fds[0], &byte, 1) != 0 && errno == EINTR) {
    }
    ::close(fds[0]);
    ::execve(path.c_str(), argv.data(), environment.get());
    ::_exit(127);
  }
  ::close(fds[0]);
  // fds[1] stays open, close-on-exec, until this process ends.
  return {};
}

}  // namespace kestrova::platform
