// The self-update: semantic versions and the manifest read, the package fetched and its signature verified, the
// program file replaced through a temporary file beside it, and the updates a page holds by resource id.
#include "lib/updater.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <utility>

#include "lib/files.hpp"
#include "lib/json.hpp"
#include "lib/minisign.hpp"

namespace kestrova {

namespace {

bool all_digits(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

std::optional<std::uint64_t> numeric_part(std::string_view s) {
  // No leading zeros in a version number.
  if (!all_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  std::uint64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

bool identifier_ok(std::string_view s) {
  return !s.empty() &&
         s.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-") == std::string_view::npos;
}

std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  for (;;) {
    std::size_t at = s.find(sep);
    parts.push_back(s.substr(0, at));
    if (at == std::string_view::npos) return parts;
    s.remove_prefix(at + 1);
  }
}

std::string system_error(std::string_view what) { return std::string(what) + ": " + std::strerror(errno); }

const std::string* string_member(const json::Value& object, std::string_view key) {
  const json::Value* v = object.find(key);
  return v != nullptr ? v->as_string() : nullptr;
}

}  // namespace

std::optional<SemanticVersion> parse_semantic_version(std::string_view text) {
  if (text.starts_with('v')) text.remove_prefix(1);
  if (std::size_t plus = text.find('+'); plus != std::string_view::npos) {
    for (std::string_view id : split(text.substr(plus + 1), '.'))
      if (!identifier_ok(id)) return std::nullopt;
    text = text.substr(0, plus);
  }
  SemanticVersion v;
  if (std::size_t dash = text.find('-'); dash != std::string_view::npos) {
    for (std::string_view id : split(text.substr(dash + 1), '.')) {
      if (!identifier_ok(id) || (all_digits(id) && id.size() > 1 && id[0] == '0')) return std::nullopt;
      v.prerelease.emplace_back(id);
    }
    text = text.substr(0, dash);
  }
  auto core = split(text, '.');
  if (core.size() != 3) return std::nullopt;
  auto major = numeric_part(core[0]), minor = numeric_part(core[1]), patch = numeric_part(core[2]);
  if (!major || !minor || !patch) return std::nullopt;
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  return v;
}

int compare_versions(const SemanticVersion& a, const SemanticVersion& b) {
  auto three_way = [](auto x, auto y) { return x < y ? -1 : (x > y ? 1 : 0); };
  if (int c = three_way(a.major, b.major)) return c;
  if (int c = three_way(a.minor, b.minor)) return c;
  if (int c = three_way(a.patch, b.patch)) return c;
  // A pre-release ranks below its release.
  if (a.prerelease.empty() || b.prerelease.empty())
    return three_way(a.prerelease.empty() ? 1 : 0, b.prerelease.empty() ? 1 : 0);
  for (std::size_t i = 0; i < a.prerelease.size() && i < b.prerelease.size(); ++i) {
    const std::string &x = a.prerelease[i], &y = b.prerelease[i];
    bool xn = all_digits(x), yn = all_digits(y);
    int c = 0;
    if (xn && yn) c = x.size() != y.size() ? three_way(x.size(), y.size()) : three_way(x.compare(y), 0);
    else if (xn != yn) c = xn ? -1 : 1;  // numeric identifiers rank below alphanumeric ones
    else c = three_way(x.compare(y), 0);
    if (c != 0) return c;
  }
  return three_way(a.prerelease.size(), b.prerelease.size());
}

std::string_view update_platform() {
#if defined(__x86_64__)
  return "linux-x86_64";
#elif defined(__aarch64__)
  return "linux-aarch64";
#elif defined(__i386__)
  return "linux-i686";
#elif defined(__arm__)
  return "linux-armv7";
#else
  return "linux-unknown";
#endif
}

std::expected<void, std::string> check_release_comment(std::string_view comment, std::string_view offered,
                                                       std::string_view platform, std::string_view current) {
  std::optional<std::string_view> version, signed_platform;
  for (std::size_t at = 0; at < comment.size();) {
    const std::size_t end = std::min(comment.find_first_of(" \t", at), comment.size());
    const std::string_view word = comment.substr(at, end - at);
    at = end + 1;
    for (auto [key, slot] : {std::pair{std::string_view("version:"), &version},
                             std::pair{std::string_view("platform:"), &signed_platform}}) {
      if (!word.starts_with(key)) continue;
      if (*slot) return std::unexpected("its trusted comment names \"" + std::string(key) + "\" twice");
      *slot = word.substr(key.size());
    }
  }
  if (!version || !signed_platform)
    return std::unexpected("its trusted comment \"" + std::string(comment) +
                           "\" does not name its version and platform (\"version:<version> platform:<platform>\")");
  if (*version != offered)
    return std::unexpected("it is signed as version " + std::string(*version) + ", but the manifest offers " +
                           std::string(offered));
  if (*signed_platform != platform)
    return std::unexpected("it is signed for " + std::string(*signed_platform) + ", not for " + std::string(platform));
  auto signed_version = parse_semantic_version(*version);
  auto running = parse_semantic_version(current);
  if (!signed_version || !running || compare_versions(*signed_version, *running) <= 0)
    return std::unexpected("its version " + std::string(*version) + " is not newer than this program's " +
                           std::string(current));
  return {};
}

bool is_https_url(std::string_view url) {
  constexpr std::string_view scheme = "https://";
  if (url.size() <= scheme.size()) return false;
  for (std::size_t i = 0; i < scheme.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
  return true;
}

std::expected<UpdateManifest, std::string> parse_update_manifest(std::string_view json_text, std::string_view platform) {
  auto parsed = json::parse(json_text);
  if (!parsed) return std::unexpected("the update manifest is not JSON: " + parsed.error());
  if (!parsed->is_object()) return std::unexpected(std::string("the update manifest is not a JSON object"));
  const std::string* version = string_member(*parsed, "version");
  if (version == nullptr) return std::unexpected(std::string("the update manifest has no version"));
  if (!parse_semantic_version(*version))
    return std::unexpected("the update manifest's version is not a semantic version: " + *version);
  const json::Value* platforms = parsed->find("platforms");
  if (platforms == nullptr || !platforms->is_object())
    return std::unexpected(std::string("the update manifest has no platforms"));
  const json::Value* entry = platforms->find(platform);
  if (entry == nullptr || !entry->is_object())
    return std::unexpected("the update manifest offers nothing for " + std::string(platform));
  const std::string* url = string_member(*entry, "url");
  const std::string* signature = string_member(*entry, "signature");
  if (url == nullptr || signature == nullptr)
    return std::unexpected("the update manifest's entry for " + std::string(platform) + " lacks url or signature");
  if (!is_https_url(*url)) return std::unexpected("the update package address is not https: " + *url);
  auto sig = parse_minisign_signature(*signature);
  if (!sig) return std::unexpected("the update signature cannot be read: " + sig.error());
  return UpdateManifest{*version, *url, *signature};
}

namespace {

// A new program being written beside the old one; removed when it goes out of scope unless kept.
class TempFile {
 public:
  static std::expected<TempFile, std::string> beside(const std::filesystem::path& target) {
    // Named so that the next start removes it should this process die before the rename.
    auto created = create_temporary_file(target);
    if (!created) {
      errno = created.error();
      return std::unexpected(system_error("cannot write beside " + target.string()));
    }
    TempFile t;
    t.path_ = created->path.string();
    t.fd_ = created->fd;
    return t;
  }
  TempFile(TempFile&& o) noexcept : path_(std::exchange(o.path_, {})), fd_(std::exchange(o.fd_, -1)) {}
  TempFile& operator=(TempFile&&) = delete;
  ~TempFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!path_.empty()) ::unlink(path_.c_str());
  }

  int fd() const { return fd_; }

  std::expected<void, std::string> write(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return std::unexpected(system_error("cannot write the new program"));
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
  }

  // Gives the file `mode`, puts it on the disk and closes it; it is still removed unless kept.
  std::expected<void, std::string> finish(mode_t mode) {
    std::string failure;
    if (::fchmod(fd_, mode & 07777) != 0) failure = system_error("cannot set the new program's mode");
    if (failure.empty() && ::fsync(fd_) != 0) failure = system_error("cannot flush the new program");
    if (::close(std::exchange(fd_, -1)) != 0 && failure.empty()) failure = system_error("cannot close the new program");
    if (!failure.empty()) return std::unexpected(failure);
    return {};
  }

  // The file stays; the caller now owns it.
  std::filesystem::path keep() { return std::exchange(path_, {}); }

 private:
  TempFile() = default;
  std::string path_;
  int fd_ = -1;
};

std::expected<mode_t, std::string> mode_of(const std::filesystem::path& target) {
  struct stat old {};
  if (::stat(target.c_str(), &old) != 0) return std::unexpected(system_error("cannot read " + target.string()));
  return old.st_mode;
}

// Renames a finished new program over the target in one step; on failure both stay as they were.
std::expected<void, std::string> rename_into_place(const std::filesystem::path& file,
                                                   const std::filesystem::path& target) {
  if (std::rename(file.c_str(), target.c_str()) != 0) return std::unexpected(system_error("cannot replace " + target.string()));
  // The rename itself reaches the disk with the folder.
  if (const int dir = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

void remove_file(const std::optional<std::filesystem::path>& file) {
  if (file) ::unlink(file->c_str());
}

}  // namespace

std::expected<void, std::string> replace_program_file(const std::filesystem::path& target, std::string_view bytes) {
  auto mode = mode_of(target);
  if (!mode) return std::unexpected(mode.error());
  auto temp = TempFile::beside(target);
  if (!temp) return std::unexpected(temp.error());
  if (auto ok = temp->write(bytes); !ok) return ok;
  if (auto ok = temp->finish(*mode); !ok) return ok;
  const std::filesystem::path file = temp->keep();
  auto ok = rename_into_place(file, target);
  if (!ok) ::unlink(file.c_str());
  return ok;
}

std::vector<std::string> restart_arguments(const std::vector<std::string>& args, const std::vector<std::string>& schemes) {
  auto is_our_link = [&](std::string_view a) {
    for (const std::string& scheme : schemes) {
      if (a.size() <= scheme.size() || a[scheme.size()] != ':') continue;
      bool same = true;
      for (std::size_t i = 0; i < scheme.size() && same; ++i)
        same = std::tolower(static_cast<unsigned char>(a[i])) == std::tolower(static_cast<unsigned char>(scheme[i]));
      if (same) return true;
    }
    return false;
  };
  std::vector<std::string> out;
  for (std::size_t i = 0; i < args.size(); ++i)
    if (i == 0 || !is_our_link(args[i])) out.push_back(args[i]);  // the program's own name always stays
  return out;
}

Updater::Updater(UpdaterSettings settings, HttpDownload& http) : settings_(std::move(settings)), http_(http) {}

Updater::~Updater() {
  for (auto& [rid, pending] : pending_) remove_file(pending.verified_package);
}

std::expected<std::string, std::string> Updater::check() {
  auto current = parse_semantic_version(settings_.current_version);
  if (!current) return std::unexpected("this program's version is not a semantic version: " + settings_.current_version);
  std::string failure = "no update endpoint is configured";
  for (const std::string& endpoint : settings_.endpoints) {
    if (endpoint.empty()) continue;
    if (!is_https_url(endpoint)) {
      failure = "the update endpoint is not https: " + endpoint;
      continue;
    }
    auto text = download_text(http_, endpoint, DownloadLimits{kMaxManifestBytes, settings_.check_deadline, 0});
    if (!text) {
      failure = "cannot fetch the update manifest: " + text.error();
      continue;
    }
    auto manifest = parse_update_manifest(*text, settings_.platform);
    if (!manifest) {
      failure = manifest.error();
      continue;
    }
    if (compare_versions(*parse_semantic_version(manifest->version), *current) <= 0) return std::string("null");
    std::uint64_t rid = 0;
    {
      std::lock_guard lock(mutex_);
      rid = next_rid_++;
      pending_.emplace(rid, Pending{*manifest, std::nullopt, false, false});
    }
    json::Writer w(false);
    w.begin_object();
    w.key("rid");
    w.number(rid);
    w.key("currentVersion");
    w.string(settings_.current_version);
    w.key("version");
    w.string(manifest->version);
    w.key("date");
    w.null();
    w.key("body");
    w.null();
    w.end_object();
    return w.take();
  }
  return std::unexpected(failure);
}

std::expected<std::filesystem::path, std::string> Updater::fetch_verified(const UpdateManifest& manifest) {
  auto key = parse_minisign_public_key(settings_.pubkey);
  if (!key) return std::unexpected("the update public key cannot be read: " + key.error());
  auto signature = parse_minisign_signature(manifest.signature);
  if (!signature) return std::unexpected("the update signature cannot be read: " + signature.error());
  if (!is_https_url(manifest.url)) return std::unexpected("the update package address is not https: " + manifest.url);
  // Before anything is fetched: a package that says it is another release is not wanted whatever it holds.
  // The comment read here is trusted only once the signature below has verified it.
  if (auto ok = check_release_comment(signature->trusted_comment, manifest.version, settings_.platform,
                                      settings_.current_version);
      !ok)
    return std::unexpected("the update package is refused: " + ok.error());
  auto mode = mode_of(settings_.program);
  if (!mode) return std::unexpected(mode.error());
  // Written to the disk as it comes: a package is never held in memory.
  auto temp = TempFile::beside(settings_.program);
  if (!temp) return std::unexpected(temp.error());
  const DownloadLimits limits{kMaxPackageBytes, settings_.download_deadline, kDownloadBytesPerSecond};
  auto fetched = http_.get(manifest.url, limits, [&](std::string_view chunk) { return temp->write(chunk); });
  if (!fetched) return std::unexpected("cannot download the update: " + fetched.error());
  if (auto ok = verify_minisign_file(*key, *signature, temp->fd()); !ok)
    return std::unexpected("the update package is refused: " + ok.error());
  if (auto ok = temp->finish(*mode); !ok) return std::unexpected(ok.error());
  return temp->keep();
}

std::expected<UpdateManifest, std::string> Updater::begin(std::uint64_t rid, bool for_install) {
  std::lock_guard lock(mutex_);
  auto it = pending_.find(rid);
  if (it == pending_.end()) return std::unexpected("no update with resource id " + std::to_string(rid));
  if (it->second.busy) return std::unexpected(std::string("this update is already being downloaded or installed"));
  if (for_install && (installed_ || it->second.installed))
    return std::unexpected(std::string("an update has already been installed; restart the program"));
  if (for_install && installing_) return std::unexpected(std::string("an update is already being installed"));
  it->second.busy = true;
  installing_ = installing_ || for_install;
  return it->second.manifest;
}

void Updater::end(std::uint64_t rid, bool for_install, std::optional<std::filesystem::path> package, bool installed) {
  std::lock_guard lock(mutex_);
  if (for_install) installing_ = false;
  installed_ = installed_ || installed;
  auto it = pending_.find(rid);
  if (it == pending_.end()) {
    remove_file(package);  // the page let go of it meanwhile
    return;
  }
  it->second.busy = false;
  it->second.installed = it->second.installed || installed;
  if (package) {
    remove_file(it->second.verified_package);
    it->second.verified_package = std::move(package);
  }
}

std::expected<void, std::string> Updater::download(std::uint64_t rid) {
  auto manifest = begin(rid, false);
  if (!manifest) return std::unexpected(manifest.error());
  auto package = fetch_verified(*manifest);
  if (!package) {
    end(rid, false, std::nullopt, false);
    return std::unexpected(package.error());
  }
  end(rid, false, std::move(*package), false);
  return {};
}

std::expected<void, std::string> Updater::install(std::uint64_t rid) {
  std::optional<std::filesystem::path> package;
  {
    std::lock_guard lock(mutex_);
    auto it = pending_.find(rid);
    if (it == pending_.end()) return std::unexpected("no update with resource id " + std::to_string(rid));
    if (it->second.busy) return std::unexpected(std::string("this update is already being downloaded or installed"));
    if (installed_ || it->second.installed)
      return std::unexpected(std::string("an update has already been installed; restart the program"));
    if (installing_) return std::unexpected(std::string("an update is already being installed"));
    if (!it->second.verified_package) return std::unexpected(std::string("the update has not been downloaded"));
    package = std::move(it->second.verified_package);
    it->second.verified_package.reset();
    it->second.busy = true;
    installing_ = true;
  }
  auto ok = rename_into_place(*package, settings_.program);
  end(rid, true, ok ? std::nullopt : std::move(package), ok.has_value());
  return ok;
}

std::expected<void, std::string> Updater::download_and_install(std::uint64_t rid) {
  auto manifest = begin(rid, true);
  if (!manifest) return std::unexpected(manifest.error());
  auto package = fetch_verified(*manifest);
  if (!package) {
    end(rid, true, std::nullopt, false);
    return std::unexpected(package.error());
  }
  auto ok = rename_into_place(*package, settings_.program);
  if (!ok) ::unlink(package->c_str());
  end(rid, true, std::nullopt, ok.has_value());
  return ok;
}

void Updater::close(std::uint64_t rid) {
  std::lock_guard lock(mutex_);
  auto it = pending_.find(rid);
  if (it == pending_.end()) return;
  remove_file(it->second.verified_package);
  pending_.erase(it);
}

}  // namespace kestrova
