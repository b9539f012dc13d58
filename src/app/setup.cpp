#include "app/setup.hpp"

#include <system_error>
#include <thread>

#include "lib/app_handle.hpp"
#include "lib/clipboard.hpp"
#include "lib/config_load.hpp"
#include "lib/config_store.hpp"
#include "lib/deep_link.hpp"
#include "lib/deep_link_roads.hpp"
#include "lib/focus_tracker.hpp"
#include "lib/overlay_control.hpp"
#include "lib/states.hpp"
#include "live/live.hpp"

namespace kestrova {

namespace {

constexpr std::string_view kMain = "main";
constexpr std::string_view kOnboarding = "onboarding";

}  // namespace

std::expected<void, std::string> setup_app(AppHandle& app, const SetupValues& values) {
  // 1. The overlay covers its monitor, without decorations.
  if (app.has_window(kMain)) (void)app.set_borderless_fullscreen(kMain);

  // 2 and 3. The tray menu and icon; either failing ends the start-up.
  TraySpec tray;
  tray.tooltip = "Kestrova";
  tray.menu = {{"settings", "Settings", "settings"}, {"quit", "Quit", ""}};
  tray.on_menu = [&app](const std::string& id) { on_tray_menu_event(app, id); };
  tray.on_icon = [&app](const TrayIconEvent& e) { on_tray_icon_event(app, e); };
  if (auto ok = app.create_tray(std::move(tray)); !ok) return ok;

  // 4. Window events, in the table's order.
  for (std::string_view label : {"settings", "main", "onboarding"}) {
    if (!app.has_window(label)) continue;
    if (label == kMain) {
      (void)app.on_window_event(label, [&app](WindowEvent& e) { on_main_window_event(app, e); });
    } else {
      (void)app.on_window_event(label, [&app, l = std::string(label)](WindowEvent& e) {
        on_aux_window_event(app, l, e);
      });
    }
  }

  // 5. The URL scheme; a failure only means links from other programs do not arrive.
  (void)app.register_url_schemes();

  // 6. The link listener.
  app.listen(kDeepLinkUrlsEvent, [&app](const std::string& payload) { on_deep_link_urls(app, payload); });

  // 7. The threads poll_deep_link_file, watch_clipboard and live_refresh_loop, in that order. Nobody joins
  // them. Without a private folder there is no hand-off file to poll.
  try {
    if (values.handoff_path)
      std::thread([&app, path = *values.handoff_path] { poll_deep_link_file(app, path); }).detach();
  } catch (const std::system_error& e) {
    return std::unexpected(std::string("failed to start the deep-link poller: ") + e.what());
  }
  try {
    std::thread([&app] { watch_clipboard(app); }).detach();
  } catch (const std::system_error& e) {
    return std::unexpected(std::string("failed to start the clipboard watcher: ") + e.what());
  }
  try {
    std::thread([&app] { live_refresh_loop(app); }).detach();
  } catch (const std::system_error& e) {
    return std::unexpected(std::string("failed to start the live refresh: ") + e.what());
  }

  // 8. Shortcuts, or the onboarding on a first start.
  if (values.start.onboarding_completed == false) {
    if (app.has_window(kOnboarding)) {
      (void)app.maximize_window(kOnboarding);
      (void)app.show_window(kOnboarding);
      (void)app.focus_window(kOnboarding);
    }
  } else {
    // A combination another program holds leaves the start-up going, silently.
    (void)register_shortcuts(app, config_with(values.start));
  }
  if (values.load) {
    values.load->when_loaded([&app, start = values.start](const StartFields& whole) {
      if (whole == start) return;
      // Read whole, the file said otherwise than its fields read ahead: it is broken, and the start goes on
      // from the defaults it got instead, as a start that read it whole first would have.
      (void)app.emit("config-notices", config_notices_json(config_notices()));
      if (whole.onboarding_completed == false) {
        (void)app.hotkeys().unregister_all();
        open_settings(app);
      } else {
        (void)register_shortcuts(app, config_with(whole));
      }
    });
  }

  // 9.
  if (app.has_window(kMain)) (void)app.hide_window(kMain);
  return {};
}

void on_tray_menu_event(AppHandle& app, const std::string& item_id) {
  if (item_id == "quit") app.exit(0);
  else if (item_id == "settings") open_settings(app);
}

void on_tray_icon_event(AppHandle& app, const TrayIconEvent& event) {
  if (event.kind != TrayIconEventKind::click || event.button != MouseButton::left) return;
  // After the press has shown the overlay, the release remembers nothing new.
  remember_previous_focus(app);
  if (!app.has_window(kMain)) return;
  (void)app.show_window(kMain);
  (void)app.focus_window(kMain);
}

void on_aux_window_event(AppHandle& app, const std::string& label, WindowEvent& event) {
  if (event.kind != WindowEventKind::close_requested) return;
  event.prevent_close = true;
  // Closed before setup is finished, the onboarding would leave the program running with no hotkey and no
  // word: the first such close stays, and its page says how to come back; any later one closes.
  if (label == kOnboarding) {
    ConfigState* config = app.states().config.get();
    bool unfinished = config != nullptr &&
                      config->config.with([](const AppConfig& c) { return c.onboarding_completed == false; });
    if (unfinished && !config->onboarding_leave_told.copy()) {
      config->onboarding_leave_told.set(true);
      (void)app.emit("onboarding-close-requested", "null");
      return;
    }
  }
  (void)app.hide_window(label);
}

void on_main_window_event(AppHandle& app, WindowEvent& event) {
  // Closed (Alt+F4 on a pinned overlay), the overlay would be gone for good: it is taken down as the page
  // would take it down, unpinned, and comes back on the next press.
  if (event.kind == WindowEventKind::close_requested) {
    event.prevent_close = true;
    hide_overlay(app);
    return;
  }
  // A stalled page cannot take the overlay down: Escape does it from here, and so does the engine's report
  // when the hotkey is already up and nothing pinned the overlay (the release's request went unanswered).
  if (event.kind == WindowEventKind::escape_on_unresponsive_page) {
    hide_overlay(app);
    return;
  }
  if (event.kind == WindowEventKind::page_unresponsive) {
    MainKeyHeldState* held = app.states().main_key_held.get();
    PinnedState* pinned = app.states().pinned.get();
    if (held == nullptr || pinned == nullptr) throw BrokenInvariant("the overlay's states are not managed");
    if (held->held.copy() || pinned->pinned.copy()) return;
    if (app.is_window_visible(kMain).value_or(false)) hide_overlay(app);
    return;
  }
  if (event.kind != WindowEventKind::focus_lost) return;
  PinnedState* pinned = app.states().pinned.get();
  if (pinned == nullptr) throw BrokenInvariant("the state PinnedState is not managed");
  if (!pinned->pinned.copy()) return;
  if (!app.is_window_visible(kMain).value_or(false)) return;
  (void)app.focus_window(kMain);
}

void on_second_instance(AppHandle& app, const std::vector<std::string>& args, const std::string&) {
  // The first link among the arguments, the program path included, goes on unchanged; the folder is not used.
  for (const std::string& a : args) {
    if (is_deep_link(a)) {
      deliver_deep_link(app, a);
      return;
    }
  }
  // A start with nothing to hand over asks for the program itself: the onboarding while it is unfinished,
  // otherwise the settings window, brought to the front.
  if (args.size() > 1) return;
  ConfigState* config = app.states().config.get();
  bool unfinished = config != nullptr &&
                    config->config.with([](const AppConfig& c) { return c.onboarding_completed == false; });
  if (unfinished && app.has_window(kOnboarding)) {
    (void)app.show_window(kOnboarding);
    (void)app.unminimize_window(kOnboarding);
    (void)app.focus_window(kOnboarding);
    return;
  }
  open_settings(app);
}

}  // namespace kestrova
