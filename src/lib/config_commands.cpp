#include "lib/config_commands.hpp"

#include "app/states.hpp"
#include "lib/app_handle.hpp"
#include "lib/clipboard.hpp"
#include "lib/config_store.hpp"
#include "live/live.hpp"

namespace kestrova {

AppConfig get_config(ConfigState& config_state) { return config_state.config.copy(); }

std::expected<void, std::string> save_config_cmd(AppConfig config, ConfigState& config_state,
                                                 ClipboardState& clipboard_state, AppHandle& app) {
  // No two state locks at once, and no event while one is held.
  trim_clipboard_history(config, clipboard_state, app);

  auto written = save_config_file(config);

  AppConfig previous = config_state.config.with([&](AppConfig& held) { return std::exchange(held, config); });

  purge_unused_live_keys(app, previous, config);

  static_cast<void>(app.emit("config-changed", to_compact_json(config)));

  refresh_live(app, std::nullopt);
  return written;
}

}  // namespace kestrova
