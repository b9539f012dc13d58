// The configuration folder and "config.json": finding, loading, repairing and writing it.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "lib/config.hpp"

namespace kestrova {

// The folder "kestrova" in the user's configuration folder ($XDG_CONFIG_HOME, else ~/.config), created when
// missing. An older "quick-cards" folder there takes the new name when it exists alone. Never fails.
std::filesystem::path config_dir();

// The configuration to start with: read from "config.json", or the defaults. Never fails; may write the file.
AppConfig load_config();

// Writes "config.json" whole (through a temporary file renamed over it). A failure gives its reason, as
// "Could not write config.json: " and the system's text (a full disk, a file that cannot be replaced).
std::expected<void, std::string> save_config_file(const AppConfig& config);

// A new installation's configuration, with a new install id and today's local date.
AppConfig default_config();

std::string default_theme();

// A random UUID version 4 in lower-case text form.
std::string new_install_id();

// Today's local date, "%Y-%m-%d".
std::string today_local_date();

}  // namespace kestrova
