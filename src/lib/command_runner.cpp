#include "lib/command_runner.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include "lib/own_environment.hpp"
#include "lib/text.hpp"

namespace kestrova {

namespace {

constexpr const char* kShell = "/bin/sh";
constexpr const char* kCutNotice = "\n[output cut at 16 MiB]";

// A file descriptor closed when it goes out of scope.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    reset(std::exchange(other.fd_, -1));
    return *this;
  }
  ~Fd() { reset(); }
  int get() const { return fd_; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

std::unexpected<std::string> start_failure(int error) {
  return std::unexpected("Failed to execute command: " + os_error_text(error));
}

struct Stream {
  Fd fd;
  std::string data;
  bool cut = false;
};

// Reads both pipes to their end together, so the command never stalls on a full pipe; past the cap the rest
// is read and dropped.
void drain(Stream& out, Stream& err) {
  std::array<char, 65536> buf{};
  Stream* streams[] = {&out, &err};
  while (out.fd.get() >= 0 || err.fd.get() >= 0) {
    pollfd fds[2];
    nfds_t count = 0;
    Stream* polled[2];
    for (Stream* s : streams) {
      if (s->fd.get() < 0) continue;
      fds[count] = {s->fd.get(), POLLIN, 0};
      polled[count++] = s;
    }
    if (::poll(fds, count, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (nfds_t i = 0; i < count; ++i) {
      if (fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, buf.data(), buf.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        polled[i]->fd.reset();
        continue;
      }
      Stream& s = *polled[i];
      const std::size_t room = kCommandOutputCap - std::min(kCommandOutputCap, s.data.size());
      const std::size_t take = std::min(room, static_cast<std::size_t>(n));
      s.data.append(buf.data(), take);
      if (take < static_cast<std::size_t>(n)) s.cut = true;
    }
  }
}

std::string finished_text(const Stream& s) {
  std::string text(trim_space(to_utf8_lossy(s.data)));
  if (s.cut) text += kCutNotice;
  return text;
}

}  // namespace

std::expected<std::string, std::string> run_command_cmd(std::string_view command) {
  // A C string would end at the NUL and run a shorter command than the one asked for.
  if (command.find('\0') != std::string_view::npos) {
    return std::unexpected(std::string("Failed to execute command: the command contains a NUL character"));
  }
  const std::string text(command);

  int out_pipe[2];
  int err_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) return start_failure(errno);
  Stream out;
  out.fd.reset(out_pipe[0]);
  Fd out_write(out_pipe[1]);
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) return start_failure(errno);
  Stream err;
  err.fd.reset(err_pipe[0]);
  Fd err_write(err_pipe[1]);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_write.get(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err_write.get(), STDERR_FILENO);
  // No descriptor of ours reaches the command, whatever opened it without close-on-exec.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);

  // The command starts with the default disposition of every signal and none blocked, as from a terminal.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t all;
  sigset_t none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  const char* argv[] = {kShell, "-c", text.c_str(), nullptr};
  const LaunchEnvironment environment;
  pid_t pid = 0;
  const int spawned =
      ::posix_spawn(&pid, kShell, &actions, &attributes, const_cast<char* const*>(argv), environment.get());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0) return start_failure(spawned);

  // Our copies of the write ends must go, or the reads below would never see the end.
  out_write.reset();
  err_write.reset();
  drain(out, err);

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::unexpected("Failed to execute command: " + os_error_text(errno));
  }

  std::string stdout_text = finished_text(out);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return stdout_text;
  std::string stderr_text = finished_text(err);
  if (!stderr_text.empty()) return std::unexpected(std::move(stderr_text));
  if (!stdout_text.empty()) return std::unexpected(std::move(stdout_text));
  if (WIFSIGNALED(status)) {
    return std::unexpected("Command terminated by signal " + std::to_string(WTERMSIG(status)));
  }
  return std::unexpected("Command exited with code " + std::to_string(WEXITSTATUS(status)));
}

}  // namespace kestrova
