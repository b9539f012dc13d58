// The configuration folder and its file: where it is, the notices about a file kept aside (unreadable, broken,
// edited by hand) and their numbered copies, the defaults, and the crash-safe save that keeps a link a link.
#include "lib/config_store.hpp"

#include "lib/files.hpp"
#include "lib/json.hpp"
#include "lib/pictures.hpp"

#include <pwd.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <system_error>

namespace kestrova {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kFolderName = "kestrova";
constexpr std::string_view kOlderFolderName = "quick-cards";
constexpr std::string_view kConfigFileName = "config.json";
// Copies of the user's file are "config.json.<kind>.<n>", numbered upwards; the newest few of each kind stay.
constexpr std::uint64_t kKeptCopies = 5;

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

// What tells one state of a file from another without reading it: a rename over it, a write or a touch
// changes one of these. A change of mode alone does not.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  std::int64_t modified_ns = 0;
  bool regular = false;
  bool operator==(const FileIdentity&) const = default;
};

// The file a path leads to, as a save would replace it; nothing when there is none.
std::optional<FileIdentity> identity_of(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileIdentity{st.st_dev, st.st_ino, st.st_size,
                      static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
                      S_ISREG(st.st_mode)};
}

// What the store knows of "config.json" between a load and the saves after it.
struct StoreState {
  std::mutex lock;
  fs::path path;                      // the file this state is about; another path knows nothing
  bool known = false;                 // `seen` was recorded by a load or a save
  std::optional<FileIdentity> seen;   // the file as last read or written here; nothing when there was none
  std::optional<std::string> refusal;  // why saves must not replace the file
  std::vector<ConfigNotice> notices;
  std::size_t notice_count = 0;
};

StoreState& store() {
  static StoreState state;
  return state;
}

// Held with the store's lock.
void add_notice(StoreState& state, ConfigNotice notice) {
  std::erase_if(state.notices, [&](const ConfigNotice& n) { return n.kind == notice.kind; });
  state.notices.push_back(std::move(notice));
  ++state.notice_count;
}

std::string error_text(int error) { return std::error_code(error, std::generic_category()).message(); }

// A path as one argument of a shell command.
std::string shell_quoted(const fs::path& path) {
  std::string out = "'";
  for (const char c : path.string()) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// The numbers of the copies "config.json.<kind>.<n>" in `folder`, in no order.
std::vector<std::uint64_t> copy_numbers(const fs::path& folder, std::string_view kind) {
  const std::string prefix = std::string(kConfigFileName) + "." + std::string(kind) + ".";
  std::vector<std::uint64_t> numbers;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with(prefix) || name.size() == prefix.size()) continue;
    std::uint64_t n = 0;
    const char* first = name.data() + prefix.size();
    const char* last = name.data() + name.size();
    if (auto [ptr, err] = std::from_chars(first, last, n); err == std::errc{} && ptr == last) numbers.push_back(n);
  }
  return numbers;
}

fs::path copy_path(const fs::path& folder, std::string_view kind, std::uint64_t n) {
  return folder / (std::string(kConfigFileName) + "." + std::string(kind) + "." + std::to_string(n));
}

// Removes the copies of a kind older than the newest few; a copy is never written over.
void prune_copies(const fs::path& folder, std::string_view kind, std::uint64_t newest) {
  for (const std::uint64_t n : copy_numbers(folder, kind)) {
    std::error_code ec;
    if (n + kKeptCopies <= newest) fs::remove(copy_path(folder, kind, n), ec);
  }
}

std::uint64_t next_copy_number(const fs::path& folder, std::string_view kind) {
  std::uint64_t newest = 0;
  for (const std::uint64_t n : copy_numbers(folder, kind)) newest = std::max(newest, n);
  return newest + 1;
}

// Keeps `bytes` as a new numbered copy; the newest copy itself when it already holds the same bytes (the same
// broken file found at every start does not push the older copies out).
std::expected<fs::path, std::string> keep_copy(const fs::path& folder, std::string_view kind, std::string_view bytes) {
  const std::uint64_t next = next_copy_number(folder, kind);
  if (next > 1) {
    const fs::path newest = copy_path(folder, kind, next - 1);
    if (auto held = read_regular_file(newest, {.follow_links = false}); held && *held == bytes) return newest;
  }
  const fs::path path = copy_path(folder, kind, next);
  errno = 0;
  if (!write_file_atomically(path, bytes)) {
    return std::unexpected("could not write " + path.string() + ": " + error_text(errno != 0 ? errno : EIO));
  }
  prune_copies(folder, kind, next);
  return path;
}

// What to run so that the user can read and write the file again, when the system's answer says.
std::string fix_for(const fs::path& path, const ReadFailure& failure) {
  if (failure.kind != ReadFailure::system || failure.error != EACCES) return "";
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && st.st_uid != ::getuid()) return "sudo chown $USER " + shell_quoted(path);
  return "chmod u+rw " + shell_quoted(path);
}

}  // namespace

std::vector<ConfigNotice> config_notices() {
  StoreState& state = store();
  const std::lock_guard hold(state.lock);
  return state.notices;
}

std::size_t config_notice_count() {
  StoreState& state = store();
  const std::lock_guard hold(state.lock);
  return state.notice_count;
}

std::string config_notices_json(const std::vector<ConfigNotice>& notices) {
  json::Writer out(false);
  out.begin_array();
  for (const ConfigNotice& n : notices) {
    out.begin_object();
    out.key("kind");
    out.string(n.kind);
    out.key("file");
    out.string(n.file);
    out.key("reason");
    out.string(n.reason);
    out.key("copy");
    out.string(n.copy);
    out.key("fix");
    out.string(n.fix);
    out.end_object();
  }
  out.end_array();
  return out.take();
}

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

namespace {

// Held with the store's lock.
std::expected<void, std::string> save_locked(StoreState& state, const AppConfig& config) {
  const fs::path folder = config_dir();
  const fs::path path = folder / kConfigFileName;
  const bool same_file = state.path == path;
  // Once the unreadable file is gone (moved away by the user), there is nothing left to protect.
  if (same_file && state.refusal && !path_exists(path)) state.refusal.reset();
  if (same_file && state.refusal) {
    if (read_regular_file(path)) {
      return std::unexpected("Not saved: " + path.string() +
                             " can be read again; restart Kestrova to load it before making changes");
    }
    return std::unexpected("Not saved, so that " + path.string() + " is not replaced: " + *state.refusal);
  }

  // A file changed since it was last read or written here holds an edit nobody else has: kept aside first.
  const std::optional<FileIdentity> now = identity_of(path);
  if (same_file && state.known && now && now->regular && now != state.seen) {
    const auto edited = read_regular_file(path);
    auto kept = edited ? keep_copy(folder, "edited", *edited)
                       : std::expected<fs::path, std::string>(std::unexpected(edited.error().reason));
    if (!kept) {
      return std::unexpected("Not saved: " + path.string() + " was changed outside Kestrova and could not be kept (" +
                             kept.error() + ")");
    }
    add_notice(state, {"edited", path.string(), path.string() + " was changed outside Kestrova since it was read",
                       kept->string(), ""});
    std::fprintf(stderr, "kestrova: %s was changed outside Kestrova; the changed file is kept as %s\n", path.c_str(),
                 kept->c_str());
  }

  errno = 0;
  // Written as it is made: a 40 MB configuration is never held twice.
  if (write_file_atomically(path, [&](const auto& write) { write_indented_json(config, write); })) {
    state.path = path;
    state.known = true;
    state.seen = identity_of(path);
    return {};
  }
  // The failing call's errno: the clean-up after it (close, unlink of the temporary file) succeeds.
  const int error = errno;
  std::string reason = "Could not write ";
  reason.append(kConfigFileName).append(": ");
  reason.append(error != 0 ? error_text(error) : "the write failed");
  return std::unexpected(std::move(reason));
}

// Sets what a load learnt of the file at `path`: held with the store's lock.
void start_anew(StoreState& state, const fs::path& path) {
  state.path = path;
  state.known = false;
  state.seen.reset();
  state.refusal.reset();
  state.notices.clear();
}

}  // namespace

std::expected<void, std::string> save_config_file(const AppConfig& config) {
  StoreState& state = store();
  const std::lock_guard hold(state.lock);
  return save_locked(state, config);
}

std::expected<std::string, std::string> start_config_afresh() {
  StoreState& state = store();
  const std::lock_guard hold(state.lock);
  const fs::path folder = config_dir();
  const fs::path path = folder / kConfigFileName;
  if (state.path != path || !state.refusal) {
    return std::unexpected(path.string() + " can be read: nothing to keep aside");
  }
  const fs::path kept = copy_path(folder, "unreadable", next_copy_number(folder, "unreadable"));
  // A rename needs no right to read the file, and its bytes stay as they were.
  std::error_code ec;
  if (!path_exists(kept)) fs::rename(path, kept, ec);
  if (ec || path_exists(path)) {
    return std::unexpected("Could not keep " + path.string() + " aside: " + (ec ? ec.message() : "it is still there"));
  }
  state.refusal.reset();
  state.known = true;
  state.seen.reset();
  std::erase_if(state.notices, [](const ConfigNotice& n) { return n.kind == "unreadable"; });
  ++state.notice_count;
  return kept.string();
}

AppConfig load_config() {
  const fs::path folder = config_dir();
  const fs::path path = folder / kConfigFileName;
  StoreState& state = store();
  const std::lock_guard hold(state.lock);
  start_anew(state, path);

  std::error_code ec;
  static_cast<void>(fs::status(path, ec));
  if (ec) {
    state.known = true;
    AppConfig config = default_config();
    auto written = save_locked(state, config);
    if (fs::is_symlink(fs::symlink_status(path, ec))) {
      // A link that leads nowhere: the user set it up (a dotfiles folder not there yet) and should hear of it.
      const fs::path target = link_target(path);
      std::string reason = path.string() + " is a link to " + target.string() + ", which does not exist";
      reason += written ? "; a new configuration was written there" : "; " + written.error();
      std::fprintf(stderr, "kestrova: %s\n", reason.c_str());
      add_notice(state, {"dangling-link", path.string(), std::move(reason), "",
                         written ? "" : "mkdir -p " + shell_quoted(target.parent_path())});
    }
    return config;
  }

  // Only a regular file is read: a folder or a named pipe in its place is a file that cannot be read.
  auto text = read_regular_file(path);
  if (!text) {
    const std::string fix = fix_for(path, text.error());
    const std::string run = fix.empty() ? "" : " (run: " + fix + ")";
    std::fprintf(stderr,
                 "kestrova: cannot read %s (%s): starting from the default configuration; it is not replaced until it "
                 "can be read%s\n",
                 path.c_str(), text.error().reason.c_str(), run.c_str());
    state.refusal = "it cannot be read (" + text.error().reason + ")";
    add_notice(state, {"unreadable", path.string(), text.error().reason, "", fix});
    return default_config();
  }
  state.known = true;
  state.seen = identity_of(path);

  std::expected<AppConfig, std::string> parsed = std::unexpected(std::string());
  if (const std::size_t bad = json::invalid_utf8_at(*text); bad != std::string_view::npos) {
    parsed = std::unexpected("invalid UTF-8 " + json::position_text(*text, bad));
  } else {
    parsed = parse_config_text(*text);
  }
  if (!parsed) {
    // The file stays as it is (the first save replaces it); the copy beside it is what the user had.
    auto kept = keep_copy(folder, "broken", *text);
    const std::string where = kept ? "a copy is kept as " + kept->string() : kept.error();
    std::fprintf(stderr,
                 "kestrova: cannot read %s as a configuration (%s): starting from the default configuration; %s\n",
                 path.c_str(), parsed.error().c_str(), where.c_str());
    add_notice(state, {"broken", path.string(), parsed.error(), kept ? kept->string() : "", ""});
    return default_config();
  }

  // The file's text is let go before its pictures are held: a big one is in memory once at a time.
  std::string().swap(*text);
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
  if (filled) static_cast<void>(save_locked(state, config));
  hold_pictures(config);
  return config;
}

}  // namespace kestrova
