#include "lib/config_commands.hpp"

#include "lib/app_handle.hpp"
#include "lib/clipboard.hpp"
#include "lib/config_store.hpp"
#include "lib/json.hpp"
#include "lib/pictures.hpp"
#include "lib/states.hpp"
#include "live/live.hpp"

namespace kestrova {

AppConfig get_config(ConfigState& config_state) {
  return config_state.config.with([](const AppConfig& held) { return config_for_pages(held); });
}

std::string get_config_notices() { return config_notices_json(config_notices()); }

std::expected<std::string, std::string> start_config_afresh_cmd(AppHandle& app) {
  auto kept = start_config_afresh();
  if (!kept) return std::unexpected(std::move(kept.error()));
  static_cast<void>(app.emit("config-notices", get_config_notices()));
  std::string answer;
  json::append_quoted(answer, *kept);
  return answer;
}

std::expected<void, std::string> save_config_cmd(AppConfig config, ConfigState& config_state,
                                                 ClipboardState& clipboard_state, AppHandle& app) {
  // Before anything is written: a configuration still being read is waited for here.
  if (auto restored = config_state.config.with([&](const AppConfig& held) { return restore_pictures(config, held); });
      !restored)
    return std::unexpected("Not saved: " + restored.error());
  // A picture the page added comes as its data address: held like the others from now on.
  hold_pictures(config);
  // No two state locks at once, and no event while one is held.
  trim_clipboard_history(config, clipboard_state, app);

  const std::size_t notices = config_notice_count();
  auto written = save_config_file(config);
  if (config_notice_count() != notices) static_cast<void>(app.emit("config-notices", get_config_notices()));

  AppConfig for_pages = config_for_pages(config);
  AppConfig previous =
      config_state.config.with([&](AppConfig& held) { return std::exchange(held, std::move(config)); });

  // The pages' copy differs in its pictures only, which name no key.
  purge_unused_live_keys(app, previous, for_pages);
  previous = {};

  static_cast<void>(app.emit("config-changed", to_compact_json(for_pages)));

  refresh_live(app, std::nullopt);
  return written;
}

}  // namespace kestrova
