// The self-update: the update manifest, version comparison, and the updates a page holds by resource id
// until it downloads and installs them. Nothing is replaced before the package's minisign signature has
// verified against the application context's public key; the new program is written beside the old one and
// renamed over it in one step.
//
// The manifest (JSON, fetched from the build's endpoint over https):
//   { "version": "0.4.0",                      a semantic version; offered when newer than ours
//     "notes": "...", "pub_date": "...",        optional, not used
//     "platforms": { "linux-x86_64": { "url": "https://.../kestrova", "signature": "<Base64 of the .minisig file>" } } }
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/http_download.hpp"

namespace kestrova {

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> prerelease;  // the dot-separated identifiers after "-"; build metadata is dropped
};

// "MAJOR.MINOR.PATCH[-PRERELEASE][+BUILD]" by the Semantic Versioning rules (an optional leading "v").
std::optional<SemanticVersion> parse_semantic_version(std::string_view text);

// Precedence: below zero when a < b, zero when equal, above zero when a > b (build metadata ignored).
int compare_versions(const SemanticVersion& a, const SemanticVersion& b);

// The manifest's key for this build's system and processor ("linux-x86_64", "linux-aarch64", ...).
std::string_view update_platform();

struct UpdateManifest {
  std::string version;
  std::string url;        // of the package for this platform; https only
  std::string signature;  // the text of its .minisig file
};

// Reads the manifest's entry for `platform`; fails when it is not JSON of that shape, the version is no
// semantic version, the platform has no entry, the address is not https or the signature is no minisign one.
std::expected<UpdateManifest, std::string> parse_update_manifest(std::string_view json_text, std::string_view platform);

// The signed trusted comment of a release names what the package is: blank-separated words among which
// "version:<version>" and "platform:<platform>" (each once; other words are free), as made by
//   minisign -S -m kestrova -t "kestrova version:0.4.0 platform:linux-x86_64"
// Succeeds when they are the manifest's `offered` version (the same text) and `platform`, and that version is
// newer than `current`; otherwise the reason, naming what the comment says.
std::expected<void, std::string> check_release_comment(std::string_view comment, std::string_view offered,
                                                       std::string_view platform, std::string_view current);

// Whether `url` is an https address (the scheme in any case).
bool is_https_url(std::string_view url);

// Writes `bytes` beside `target` with the target's permissions and renames it over the target; the old file
// stays as it was on any failure.
std::expected<void, std::string> replace_program_file(const std::filesystem::path& target, std::string_view bytes);


// The command line a restart starts the program with: the one it was started with, less the links of our URL
// schemes (`schemes`, without ":"), which that first start has already delivered.
std::vector<std::string> restart_arguments(const std::vector<std::string>& args, const std::vector<std::string>& schemes);

inline constexpr std::size_t kMaxManifestBytes = 1 << 20;
inline constexpr std::size_t kMaxPackageBytes = std::size_t{512} << 20;
// The manifest is small: a check that takes longer than this has a server that is not answering.
inline constexpr std::chrono::milliseconds kCheckDeadline{20'000};
// A package gets a minute, and a second more for every 32 KiB that its server announces.
inline constexpr std::chrono::milliseconds kDownloadDeadline{60'000};
inline constexpr std::uint64_t kDownloadBytesPerSecond = 32 * 1024;

struct UpdaterSettings {
  std::vector<std::string> endpoints;  // tried in order; empty: a check fails
  std::string pubkey;                  // the Base64 of a minisign public-key file
  std::string current_version;
  std::filesystem::path program;       // the file an installation replaces
  std::string platform = std::string(update_platform());
  std::chrono::milliseconds check_deadline = kCheckDeadline;
  std::chrono::milliseconds download_deadline = kDownloadDeadline;
};

class Updater {
 public:
  Updater(UpdaterSettings settings, HttpDownload& http);

  // The answer to a page's check: "null" when nothing newer is offered, otherwise
  // {"rid": <id>, "currentVersion": "...", "version": "...", "date": null, "body": null}. Fails when no
  // endpoint gives a manifest that can be read.
  std::expected<std::string, std::string> check();

  // Drops the packages downloaded and not installed.
  ~Updater();
  Updater(const Updater&) = delete;
  Updater& operator=(const Updater&) = delete;

  // Fetches the update's package into a temporary file beside the program and verifies its signature; the
  // verified file is kept for `install`.
  std::expected<void, std::string> download(std::uint64_t rid);
  // Replaces the program with the verified package of an earlier `download`.
  std::expected<void, std::string> install(std::uint64_t rid);
  std::expected<void, std::string> download_and_install(std::uint64_t rid);

  // The page lets go of an update it holds; an unknown id is no failure.
  void close(std::uint64_t rid);

 private:
  struct Pending {
    UpdateManifest manifest;
    std::optional<std::filesystem::path> verified_package;  // beside the program, with its mode
    bool busy = false;       // a download or installation of it runs
    bool installed = false;  // once installed, never again
  };

  std::expected<std::filesystem::path, std::string> fetch_verified(const UpdateManifest& manifest);
  std::expected<UpdateManifest, std::string> begin(std::uint64_t rid, bool for_install);
  void end(std::uint64_t rid, bool for_install, std::optional<std::filesystem::path> package, bool installed);

  UpdaterSettings settings_;
  HttpDownload& http_;
  std::mutex mutex_;
  std::uint64_t next_rid_ = 1;
  std::map<std::uint64_t, Pending> pending_;
  bool installing_ = false;  // one installation at a time, whichever update it is
  bool installed_ = false;   // one installation per run: the program file has been replaced
};

}  // namespace kestrova
