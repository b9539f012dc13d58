#include "lib/config_commands.hpp"

#include "lib/app_handle.hpp"
#include "lib/clipboard.hpp"
#include "lib/config_store.hpp"
#include "lib/states.hpp"
#include "live/live.hpp"

namespace kestrova {

namespace {

// Drops the oldest entries beyond what the new clipboard page holds; empties the history without one.
// True when an entry went.
bool fit_clipboard_history(const AppConfig& config, ClipboardState& clipboard_state) {
  const Page* page = clipboard_page(config);
  if (page == nullptr) {
    return clipboard_state.value.with([](ClipboardHistory& h) {
      if (h.history.empty()) return false;
      h.history.clear();
      return true;
    });
  }
  const std::size_t limit = page->cell_budget == 0 ? 1 : page->cell_budget;
  return clipboard_state.value.with([limit](ClipboardHistory& h) {
    bool removed = false;
    while (h.history.size() > limit) {
      h.history.pop_back();
      removed = true;
    }
    return removed;
  });
}

}  // namespace

const Page* clipboard_page(const AppConfig& config) {
  for (const Page& p : config.pages)
    if (p.kind && *p.kind == "clipboard") return &p;
  return nullptr;
}

AppConfig get_config(ConfigState& config_state) { return config_state.config.copy(); }

void save_config_cmd(AppConfig config, ConfigState& config_state, ClipboardState& clipboard_state,
                     AppHandle& app) {
  // No two state locks at once, and no event while one is held.
  if (fit_clipboard_history(config, clipboard_state)) static_cast<void>(app.emit("clipboard-changed", "null"));

  save_config_file(config);

  AppConfig previous = config_state.config.with([&](AppConfig& held) { return std::exchange(held, config); });

  purge_unused_live_keys(app, previous, config);

  static_cast<void>(app.emit("config-changed", to_compact_json(config)));

  refresh_live(app, std::nullopt);
}

}  // namespace kestrova
