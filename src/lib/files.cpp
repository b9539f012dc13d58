#include "lib/files.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "lib/text.hpp"

namespace kestrova {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kTemporaryMark = ".kestrova-";
constexpr std::string_view kTemporaryEnd = ".tmp";
// Earlier versions named their temporary files without their writer; those are removed only once no save or
// installation could still be writing them.
constexpr auto kLegacyTemporaryAge = std::chrono::hours(1);

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

std::string kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return os_error_text(EISDIR);
  if (S_ISFIFO(mode)) return "it is a named pipe";
  if (S_ISSOCK(mode)) return "it is a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device";
  return "it is not a regular file";
}

ReadFailure system_failure(int error) { return {ReadFailure::system, error, os_error_text(error)}; }

std::string random_letters(std::size_t count) {
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[16] = {};
  if (count > sizeof bytes) count = sizeof bytes;
  std::size_t filled = 0;
  while (filled < count) {
    const ssize_t n = getrandom(bytes + filled, count - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;  // the name is still unique by its pid and O_EXCL; only less unpredictable
    }
    filled += static_cast<std::size_t>(n);
  }
  std::string s;
  for (std::size_t i = 0; i < count; ++i) s += kChars[bytes[i] % (sizeof kChars - 1)];
  return s;
}

bool is_alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The writer's pid of a name ".<target>.kestrova-<pid>-<random>.tmp".
std::optional<pid_t> temporary_writer(std::string_view name, std::string_view target) {
  const std::string prefix = "." + std::string(target) + std::string(kTemporaryMark);
  if (!name.starts_with(prefix) || !name.ends_with(kTemporaryEnd)) return std::nullopt;
  std::string_view rest = name.substr(prefix.size(), name.size() - prefix.size() - kTemporaryEnd.size());
  const std::size_t dash = rest.find('-');
  if (dash == std::string_view::npos || dash == 0) return std::nullopt;
  pid_t pid = 0;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + dash, pid);
  if (error != std::errc() || end != rest.data() + dash || pid <= 0) return std::nullopt;
  const std::string_view random = rest.substr(dash + 1);
  if (random.empty()) return std::nullopt;
  for (char c : random)
    if (!is_alnum(c)) return std::nullopt;
  return pid;
}

// ".<target>.XXXXXX" (mkostemp's six letters) or ".<target>.update-XXXXXX".
bool is_legacy_temporary(std::string_view name, std::string_view target) {
  const std::string prefix = "." + std::string(target) + ".";
  if (!name.starts_with(prefix)) return false;
  std::string_view rest = name.substr(prefix.size());
  if (rest.starts_with("update-")) rest.remove_prefix(7);
  if (rest.size() != 6) return false;
  // mkostemp's letters mix cases and digits; a name of the user's own (".config.json.backup") seldom does.
  bool lower = false, upper = false, digit = false;
  for (char c : rest) {
    if (!is_alnum(c)) return false;
    lower |= c >= 'a' && c <= 'z';
    upper |= c >= 'A' && c <= 'Z';
    digit |= c >= '0' && c <= '9';
  }
  return int{lower} + int{upper} + int{digit} >= 2;
}

bool process_runs(pid_t pid) { return pid == ::getpid() || ::kill(pid, 0) == 0 || errno == EPERM; }

// Unlinks the regular file `path` of ours unless someone holds its lock. The lock is taken on the file itself,
// so a writer that still has it open (in another pid namespace, say) keeps it.
bool remove_if_unlocked(const fs::path& path) {
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) return false;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) return false;
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return false;
  return ::unlink(path.c_str()) == 0;
}

}  // namespace

std::expected<std::string, ReadFailure> read_regular_file(const fs::path& path, ReadOptions options) {
  // Non-blocking, so that opening a named pipe returns at once; reading a regular file never waits on it.
  const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | (options.follow_links ? 0 : O_NOFOLLOW);
  int raw = -1;
  do raw = ::open(path.c_str(), flags);
  while (raw < 0 && errno == EINTR);
  if (raw < 0) return std::unexpected(system_failure(errno));
  Descriptor fd(raw);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(system_failure(errno));
  if (!S_ISREG(st.st_mode)) return std::unexpected(ReadFailure{ReadFailure::not_regular, 0, kind_of(st.st_mode)});
  if (options.owned_by_us && st.st_uid != ::getuid())
    return std::unexpected(ReadFailure{ReadFailure::not_ours, 0, "it belongs to another user"});
  const auto too_large = [&] {
    return ReadFailure{ReadFailure::too_large, 0, "it is larger than " + std::to_string(options.max_bytes) + " bytes"};
  };
  if (static_cast<std::uintmax_t>(st.st_size) > options.max_bytes) return std::unexpected(too_large());

  std::string text;
  text.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(system_failure(errno));
    if (n == 0) break;
    // A file that grows while it is read is still held to the limit.
    if (static_cast<std::size_t>(n) > options.max_bytes - text.size()) return std::unexpected(too_large());
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

fs::path link_target(const fs::path& path) {
  fs::path current = path;
  // As the kernel does, a chain longer than 40 links is not followed further.
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(current, error))) return current;
    fs::path next = fs::read_symlink(current, error);
    if (error) return current;
    current = next.is_absolute() ? next : current.parent_path() / next;
  }
  return current;
}

std::expected<TemporaryFile, int> create_temporary_file(const fs::path& target) {
  const std::string stem = "." + target.filename().string() + std::string(kTemporaryMark) +
                           std::to_string(::getpid()) + "-";
  int error = EEXIST;
  for (int attempt = 0; attempt < 16 && error == EEXIST; ++attempt) {
    fs::path path = target.parent_path() / (stem + random_letters(8) + std::string(kTemporaryEnd));
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      // Held until the descriptor closes, which a crash does too.
      static_cast<void>(::flock(fd, LOCK_EX | LOCK_NB));
      return TemporaryFile{fd, std::move(path)};
    }
    error = errno;
  }
  return std::unexpected(error);
}

std::size_t remove_stale_temporary_files(const fs::path& folder, std::string_view target_name) {
  std::size_t removed = 0;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return 0;
  const auto now = fs::file_time_type::clock::now();
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const std::string name = it->path().filename().string();
    bool stale = false;
    if (const auto writer = temporary_writer(name, target_name)) {
      // The pid rules out every live writer of this machine, the lock one that still holds the file open.
      stale = !process_runs(*writer);
    } else if (is_legacy_temporary(name, target_name)) {
      std::error_code time_error;
      const auto written = fs::last_write_time(it->path(), time_error);
      stale = !time_error && now - written > kLegacyTemporaryAge;
    }
    if (stale && remove_if_unlocked(it->path())) ++removed;
  }
  return removed;
}

bool write_file_atomically(const fs::path& link, std::string_view content) {
  return write_file_atomically(link, [content](const std::function<void(std::string_view)>& write) { write(content); });
}

bool write_file_atomically(const fs::path& link,
                           const std::function<void(const std::function<void(std::string_view)>&)>& produce) {
  const fs::path target = link_target(link);
  struct stat existing {};
  // A kept mode always lets its user read and write: a file made 000 is not written back unreadable.
  const mode_t mode = ::stat(target.c_str(), &existing) == 0 ? ((existing.st_mode & 07777) | S_IRUSR | S_IWUSR) : 0600;
  auto temporary = create_temporary_file(target);
  if (!temporary) return false;
  const int fd = temporary->fd;
  bool ok = ::fchmod(fd, mode) == 0;
  produce([&](std::string_view content) {
    std::size_t written = 0;
    while (ok && written < content.size()) {
      const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
      if (n < 0) {
        if (errno != EINTR) ok = false;
      } else {
        written += static_cast<std::size_t>(n);
      }
    }
  });
  if (ok && ::fsync(fd) != 0) ok = false;
  if (ok && std::rename(temporary->path.c_str(), target.c_str()) != 0) ok = false;
  // Closed after the rename: the lock covers the file for as long as it has its temporary name.
  if (::close(fd) != 0) ok = false;
  if (!ok) ::unlink(temporary->path.c_str());
  return ok;
}

}  // namespace kestrova
