// The start-up hook: runs once on the main thread when the event loop is ready and the three windows exist.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "lib/config.hpp"

namespace kestrova {

class AppHandle;

struct SetupValues {
  std::optional<std::filesystem::path> handoff_path;  // none when no private folder could be had
  AppConfig start_config;                              // the configuration `load_config` gave
};

std::expected<void, std::string> setup_app(AppHandle& app, const SetupValues& values);

// A later start handed over its arguments (program path first) and its current folder.
void on_second_instance(AppHandle& app, const std::vector<std::string>& args, const std::string& folder);

}  // namespace kestrova
