// The two commands through which the windows read and write the whole configuration.
#pragma once

#include <expected>
#include <string>

#include "lib/config.hpp"

namespace kestrova {

class AppHandle;
struct ClipboardState;
struct ConfigState;

// A copy of the configuration the core holds.
AppConfig get_config(ConfigState& config_state);

// Makes `config` current everywhere: fits the clipboard history to it, writes "config.json", replaces the
// held configuration, drops API keys no live snippet names any more, broadcasts "config-changed" and lets
// the live values catch up. A failed write does not stop the steps after it, but the answer is its reason,
// so the window can say so and write the edit again later.
std::expected<void, std::string> save_config_cmd(AppConfig config, ConfigState& config_state,
                                                 ClipboardState& clipboard_state, AppHandle& app);

}  // namespace kestrova
