#include "platform/local_instance.hpp"

#include <fcntl.h>
#include <glib-unix.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <poll.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>
#include <thread>

#include "lib/deep_link.hpp"
#include "platform/main_thread.hpp"

namespace kestrova::platform {

namespace {

// A hand-over larger than this is not a command line of ours.
constexpr std::size_t kMaxMessage = 1 << 20;
// A start of ours sends its whole command line at once; one that takes longer than this is given up.
constexpr auto kReadDeadline = std::chrono::seconds(2);

std::string errno_text(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

bool socket_address(const std::filesystem::path& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  if (path.native().size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.native().size());
  return true;
}

// "<folder>\0<arg>\0...", read whole within kReadDeadline; nothing when it is late, too long or malformed.
std::optional<std::string> read_message(int client) {
  const auto deadline = std::chrono::steady_clock::now() + kReadDeadline;
  std::string message;
  char buffer[4096];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd p{client, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;
    const ssize_t n = ::recv(client, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    message.append(buffer, static_cast<std::size_t>(n));
    if (message.size() > kMaxMessage) return std::nullopt;
  }
  if (message.empty() || message.back() != '\0') return std::nullopt;
  return message;
}

}  // namespace

LocalInstance::~LocalInstance() {
  if (source_ != 0) g_source_remove(source_);
  if (listen_fd_ >= 0) ::close(listen_fd_);
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

std::expected<bool, std::string> LocalInstance::claim(const std::string& identifier, int argc, char** argv,
                                                      Receiver receiver) {
  auto dir = private_runtime_dir();
  if (!dir) return std::unexpected(std::string("no private runtime folder"));
  const auto lock_path = *dir / (identifier + ".lock");
  const auto socket_path = *dir / (identifier + ".sock");
  sockaddr_un addr{};
  if (!socket_address(socket_path, addr)) return std::unexpected(std::string("runtime folder path too long"));

  lock_fd_ = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (lock_fd_ < 0) return std::unexpected(errno_text("lock file"));

  if (::flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) return std::unexpected(errno_text("lock file"));
    // Another start runs: send it "<folder>\0<arg>\0<arg>\0...".
    std::string message;
    char* cwd = ::getcwd(nullptr, 0);
    message.append(cwd != nullptr ? cwd : "").push_back('\0');
    std::free(cwd);
    for (int i = 0; i < argc; ++i) message.append(argv[i]).push_back('\0');
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::unexpected(errno_text("socket"));
    bool sent = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    for (std::size_t off = 0; sent && off < message.size();) {
      ssize_t n = ::send(fd, message.data() + off, message.size() - off, MSG_NOSIGNAL);
      sent = n > 0;
      off += sent ? static_cast<std::size_t>(n) : 0;
    }
    ::close(fd);
    return false;
  }

  ::unlink(socket_path.c_str());
  listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listen_fd_ < 0) return std::unexpected(errno_text("socket"));
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_fd_, 8) != 0)
    return std::unexpected(errno_text("socket"));
  ::chmod(socket_path.c_str(), 0600);
  receiver_ = std::move(receiver);
  source_ = g_unix_fd_add(listen_fd_, G_IO_IN,
                          [](gint fd, GIOCondition c, gpointer self) -> gboolean {
                            return LocalInstance::on_connection(fd, c, self);
                          },
                          this);
  return true;
}

int LocalInstance::on_connection(int fd, unsigned, void* p) {
  auto* self = static_cast<LocalInstance*>(p);
  int client = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
  if (client < 0) return G_SOURCE_CONTINUE;
  // Only this user's own starts are heard.
  ucred peer{};
  socklen_t len = sizeof peer;
  if (::getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &len) != 0 || peer.uid != ::getuid()) {
    ::close(client);
    return G_SOURCE_CONTINUE;
  }
  // The message is read off the main thread, within an overall deadline: a client that sends slowly, or
  // not at all, holds up neither the windows nor itself for long.
  try {
    std::thread([client, receiver = self->receiver_] {
      std::optional<std::string> message = read_message(client);
      ::close(client);
      if (!message) return;
      std::vector<std::string> parts;
      for (std::size_t start = 0; start < message->size();) {
        std::size_t end = message->find('\0', start);
        parts.emplace_back(*message, start, end - start);
        start = end + 1;
      }
      std::string folder = std::move(parts.front());
      parts.erase(parts.begin());
      post_to_main([receiver, parts = std::move(parts), folder = std::move(folder)]() mutable {
        receiver(std::move(parts), std::move(folder));
      });
    }).detach();
  } catch (const std::system_error&) {
    // No thread for it: this hand-over is lost, the program goes on.
    ::close(client);
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace kestrova::platform
