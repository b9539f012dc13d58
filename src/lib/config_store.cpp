#include "lib/config_store.hpp"

#include "lib/files.hpp"

#include <pwd.h>
#include <sys/random.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <system_error>

namespace kestrova {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kFolderName = "kestrova";
constexpr std::string_view kOlderFolderName = "quick-cards";
constexpr std::string_view kConfigFileName = "config.json";
// Beside an unreadable "config.json", so that the next save does not cost the user what it held.
constexpr std::string_view kBrokenCopyName = "config.json.broken";

// The user's configuration folder as the XDG base-directory rules name it, or nothing.
std::optional<fs::path> user_config_base() {
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg != '\0') return fs::path(xdg);
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') {
    if (const passwd* pw = getpwuid(getuid()); pw != nullptr) home = pw->pw_dir;
  }
  if (home == nullptr || *home == '\0') return std::nullopt;
  return fs::path(home) / ".config";
}

bool path_exists(const fs::path& p) {
  std::error_code ec;
  static_cast<void>(fs::symlink_status(p, ec));
  return !ec;
}

}  // namespace

fs::path config_dir() {
  const fs::path base = user_config_base().value_or(fs::path("."));
  const fs::path folder = base / kFolderName;
  const fs::path older = base / kOlderFolderName;
  std::error_code ec;
  if (path_exists(older) && !path_exists(folder)) fs::rename(older, folder, ec);
  fs::create_directories(folder, ec);
  return folder;
}

std::string default_theme() { return std::string(kDefaultThemeId); }

std::string new_install_id() {
  std::array<unsigned char, 16> bytes{};
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t n = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      // The kernel's random source is part of the platform every start relies on.
      std::abort();
    }
    filled += static_cast<std::size_t>(n);
  }
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id;
  id.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) id.push_back('-');
    id.push_back(kHex[bytes[i] >> 4]);
    id.push_back(kHex[bytes[i] & 0x0F]);
  }
  return id;
}

std::string today_local_date() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buf[16];
  const std::size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%d", &local);
  return std::string(buf, n);
}

AppConfig default_config() {
  AppConfig config;
  config.hotkey = "Ctrl+Space";
  config.theme = default_theme();
  config.saved_themes.emplace();
  config.page_hotkeys.emplace();
  config.pin_enabled = false;
  config.overlay_shortcuts = OverlayShortcuts{};
  config.added_library_pages.emplace();
  config.onboarding_completed = false;
  config.install_id = new_install_id();
  config.install_date = today_local_date();
  return config;
}

std::expected<void, std::string> save_config_file(const AppConfig& config) {
  const fs::path path = config_dir() / kConfigFileName;
  errno = 0;
  // Written as it is made: a 40 MB configuration is never held twice.
  if (write_file_atomically(path, [&](const auto& write) { write_indented_json(config, write); })) return {};
  // The failing call's errno: the clean-up after it (close, unlink of the temporary file) succeeds.
  const int error = errno;
  std::string reason = "Could not write ";
  reason.append(kConfigFileName).append(": ");
  reason.append(error != 0 ? std::error_code(error, std::generic_category()).message() : "the write failed");
  return std::unexpected(std::move(reason));
}

AppConfig load_config() {
  const fs::path folder = config_dir();
  const fs::path path = folder / kConfigFileName;
  std::error_code ec;
  static_cast<void>(fs::status(path, ec));
  if (ec) {
    AppConfig config = default_config();
    static_cast<void>(save_config_file(config));
    return config;
  }

  // Only a regular file is read: a folder or a named pipe in its place is a file that cannot be read.
  const auto text = read_regular_file(path);
  if (!text) {
    std::fprintf(stderr, "kestrova: cannot read %s (%s): starting from the default configuration\n", path.c_str(),
                 text.error().reason.c_str());
    return default_config();
  }

  auto parsed = json::is_valid_utf8(*text) ? parse_config_text(*text)
                                           : std::expected<AppConfig, std::string>(std::unexpected("not UTF-8"));
  if (!parsed) {
    // The file stays as it is; a copy beside it survives the first save that replaces it.
    static_cast<void>(write_file_atomically(folder / kBrokenCopyName, *text));
    return default_config();
  }

  AppConfig config = std::move(*parsed);
  bool filled = false;
  if (!config.install_id) {
    config.install_id = new_install_id();
    filled = true;
  }
  if (!config.install_date) {
    config.install_date = today_local_date();
    filled = true;
  }
  if (filled) static_cast<void>(save_config_file(config));
  return config;
}

}  // namespace kestrova
