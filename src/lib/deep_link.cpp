#include "lib/deep_link.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "lib/files.hpp"
#include "lib/text.hpp"

namespace kestrova {

namespace {

// A folder we own, not a symbolic link, that no one else may enter.
bool is_private_dir(const std::filesystem::path& dir) {
  struct stat st{};
  if (::lstat(dir.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

bool is_deep_link(std::string_view text) { return text.starts_with(kDeepLinkPrefix); }

std::optional<std::filesystem::path> private_runtime_dir() {
  if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg != nullptr && xdg[0] == '/') {
    std::filesystem::path dir(xdg);
    if (is_private_dir(dir)) return dir;
  }
  const char* tmp = std::getenv("TMPDIR");
  std::filesystem::path dir = std::filesystem::path(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") /
                              ("kestrova-" + std::to_string(::getuid()));
  // mkdir fails on anything already there; what is there is then checked, never trusted.
  ::mkdir(dir.c_str(), 0700);
  if (is_private_dir(dir)) return dir;
  // Another user made that name first (or left something else there): a folder in our own cache folder,
  // where no one else can put anything, serves every start of ours alike.
  std::filesystem::path cache;
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg != nullptr && xdg[0] == '/') cache = xdg;
  else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') cache = std::filesystem::path(home) / ".cache";
  else return std::nullopt;
  ::mkdir(cache.c_str(), 0700);
  dir = cache / "kestrova-run";
  ::mkdir(dir.c_str(), 0700);
  if (is_private_dir(dir)) return dir;
  return std::nullopt;
}

std::optional<std::filesystem::path> handoff_path() {
  auto dir = private_runtime_dir();
  if (!dir) return std::nullopt;
  return *dir / kHandoffFileName;
}

bool hand_off_command_line(std::span<const std::string> args, const std::filesystem::path& path) {
  const std::string* link = nullptr;
  for (const std::string& a : args) {
    if (is_deep_link(a)) {
      link = &a;
      break;
    }
  }
  if (link == nullptr) {
    ::unlink(path.c_str());
    return false;
  }
  // A fresh file renamed over the old one: the poller never reads half a link, and nothing at the final
  // name (a symbolic link included) is opened or followed.
  auto created = create_temporary_file(path);
  if (!created) return false;
  const std::filesystem::path& temp = created->path;
  bool ok = write_all(created->fd, *link);
  ok = (::close(created->fd) == 0) && ok;
  if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

std::optional<std::string> take_handoff_file(const std::filesystem::path& path) {
  // Never through a link, never blocking on a pipe someone put there, never another user's file.
  auto read = read_regular_file(path, {.max_bytes = kMaxHandoffBytes, .follow_links = false, .owned_by_us = true});
  if (!read) {
    if (read.error().kind == ReadFailure::too_large) ::unlink(path.c_str());
    return std::nullopt;
  }
  const std::string& bytes = *read;
  // Not UTF-8 text: left in place and looked at again later, to no effect.
  if (to_utf8_lossy(bytes) != bytes) return std::nullopt;
  ::unlink(path.c_str());
  std::string_view link = trim_space(bytes);
  if (!is_deep_link(link)) return std::nullopt;
  return std::string(link);
}

}  // namespace kestrova
