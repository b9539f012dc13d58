// The two commands through which the windows read and write the whole configuration.
#pragma once

#include <expected>
#include <string>

#include "lib/config.hpp"

namespace kestrova {

class AppHandle;
struct ClipboardState;
struct ConfigState;

// The configuration the core holds, as the pages get it: pictures by address (lib/pictures.hpp).
AppConfig get_config(ConfigState& config_state);

// What went wrong with "config.json" since the start, as a JSON array (see `ConfigNotice`): the first window
// to show tells the user.
std::string get_config_notices();

// Keeps an unreadable "config.json" aside so that the next save writes a new one, and sends the notices that
// remain with "config-notices". Answers the copy's path as a JSON string.
std::expected<std::string, std::string> start_config_afresh_cmd(AppHandle& app);

// Makes `config` current everywhere: puts back the pictures it names by address (a picture the core no longer
// holds refuses the save, and nothing changes), fits the clipboard history to it, writes "config.json", replaces the
// held configuration, drops API keys no live snippet names any more, broadcasts "config-changed" and lets
// the live values catch up. A failed write does not stop the steps after it, but the answer is its reason,
// so the window can say so and write the edit again later. A notice the write gave (a hand edit kept aside)
// goes to every window with "config-notices".
std::expected<void, std::string> save_config_cmd(AppConfig config, ConfigState& config_state,
                                                 ClipboardState& clipboard_state, AppHandle& app);

}  // namespace kestrova
