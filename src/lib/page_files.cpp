#include "lib/page_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>

#include "lib/dialogs.hpp"
#include "lib/files.hpp"
#include "lib/text.hpp"

namespace kestrova {

namespace {

const FileFilter kKestrovaPages{"Kestrova Pages", {"kesp"}};

std::string random_suffix() {
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device rd;
  std::string s;
  for (int i = 0; i < 8; ++i) s += kChars[rd() % (sizeof kChars - 1)];
  return s;
}

}  // namespace

std::expected<void, std::string> replace_file(const std::filesystem::path& target, std::string_view content) {
  int fd = -1;
  std::filesystem::path temp;
  for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
    temp = target.parent_path() / ("." + target.filename().string() + "." + random_suffix() + ".tmp");
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return std::unexpected(os_error_text(errno));
  int error = 0;
  // Pages may hold secrets: the file is the user's alone, also where it replaces a file others could read.
  if (::fchmod(fd, 0600) != 0) error = errno;
  for (std::size_t off = 0; error == 0 && off < content.size();) {
    ssize_t n = ::write(fd, content.data() + off, content.size() - off);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    else off += static_cast<std::size_t>(n);
  }
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && std::rename(temp.c_str(), target.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temp.c_str());
    return std::unexpected(os_error_text(error));
  }
  return {};
}

std::expected<std::string, std::string> export_pages_cmd(Dialogs& dialogs, std::string_view pages_json,
                                                         std::string_view default_filename) {
  DialogRequest request{DialogKind::save_file, "Export Pages", std::string(default_filename),
                        {kKestrovaPages, {"JSON", {"json"}}}};
  auto choice = dialogs.run(request);
  if (!choice) return std::unexpected(std::string("Export cancelled"));
  if (!choice->path) return std::unexpected(std::string("Invalid path"));
  if (auto ok = replace_file(*choice->path, pages_json); !ok)
    return std::unexpected("Failed to write file: " + ok.error());
  return to_utf8_lossy(*choice->path);
}

std::expected<std::string, std::string> import_pages_cmd(Dialogs& dialogs) {
  DialogRequest request{DialogKind::open_file, "Import Pages", "", {{"Kestrova Pages", {"kesp", "json"}}}};
  auto choice = dialogs.run(request);
  if (!choice) return std::unexpected(std::string("Import cancelled"));
  if (!choice->path) return std::unexpected(std::string("Invalid path"));
  const std::string failed = "Failed to read file: ";
  // A named pipe or a folder is refused at once: a read that waits on it would hold a worker for good.
  // Read whole, a file this large would hold the window up for nothing: no bundle of ours is near it.
  auto read = read_regular_file(*choice->path, {.max_bytes = kMaxBundleFileBytes});
  if (!read && read.error().kind == ReadFailure::too_large)
    return std::unexpected(failed + "the file is larger than 50 MB");
  if (!read) return std::unexpected(failed + read.error().reason);
  std::string text = std::move(*read);
  if (to_utf8_lossy(text) != text) return std::unexpected(failed + "stream did not contain valid UTF-8");
  return text;
}

std::optional<std::string> pick_file_cmd(Dialogs& dialogs) {
  auto choice = dialogs.run({DialogKind::open_file, "Select File", "", {}});
  if (!choice || !choice->path) return std::nullopt;
  return to_utf8_lossy(*choice->path);
}

std::optional<std::string> pick_folder_cmd(Dialogs& dialogs) {
  auto choice = dialogs.run({DialogKind::pick_folder, "Select Folder", "", {}});
  if (!choice || !choice->path) return std::nullopt;
  return to_utf8_lossy(*choice->path);
}

}  // namespace kestrova
