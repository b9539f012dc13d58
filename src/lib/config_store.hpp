// The configuration folder and "config.json": finding, loading, repairing and writing it.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "lib/config.hpp"

namespace kestrova {

// The folder "kestrova" in the user's configuration folder ($XDG_CONFIG_HOME, else ~/.config), created when
// missing. An older "quick-cards" folder there takes the new name when it exists alone. Never fails.
std::filesystem::path config_dir();

// The configuration to start with: read from "config.json" (its big pictures held, lib/pictures.hpp), or the
// defaults. Never fails; may write the file.
// A file that exists but cannot be read is never replaced: saves are refused until a start can read it or
// `start_config_afresh` has kept it aside. A file that cannot be read as a configuration stays as it is, with
// a numbered copy beside it ("config.json.broken.N", the last few kept).
AppConfig load_config();

// Writes "config.json" whole (through a temporary file renamed over it). A failure gives its reason, as
// "Could not write config.json: " and the system's text (a full disk, a file that cannot be replaced), or why
// the file must not be replaced. A file changed on disk since it was last read or written here (a hand edit)
// is first kept aside as "config.json.edited.N", and a notice says so.
std::expected<void, std::string> save_config_file(const AppConfig& config);

// What went wrong with "config.json" at start or at a save, for the windows to show.
struct ConfigNotice {
  std::string kind;    // "unreadable", "broken", "dangling-link" or "edited"
  std::string file;    // the path of config.json
  std::string reason;  // why: the system's text, or the reader's with its line and column
  std::string copy;    // where the user's file was kept, or ""
  std::string fix;     // a command that mends it, or ""
  bool operator==(const ConfigNotice&) const = default;
};

// The notices since the last start, oldest first, at most one of each kind.
std::vector<ConfigNotice> config_notices();

// How many notices have been given so far: a change tells a caller to pass the notices on.
std::size_t config_notice_count();

// The notices as a JSON array of objects with the keys of `ConfigNotice`.
std::string config_notices_json(const std::vector<ConfigNotice>& notices);

// The user's choice to start afresh from an unreadable "config.json": the file is renamed aside as
// "config.json.unreadable.N" and saves may write a new one. Gives the copy's path; a failure gives its reason.
std::expected<std::string, std::string> start_config_afresh();

// A new installation's configuration, with a new install id and today's local date.
AppConfig default_config();

std::string default_theme();

// A random UUID version 4 in lower-case text form.
std::string new_install_id();

// Today's local date, "%Y-%m-%d".
std::string today_local_date();

}  // namespace kestrova
