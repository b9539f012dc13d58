#include "lib/overlay_control.hpp"

#include <cstdio>
#include <vector>

#include "lib/app_handle.hpp"
#include "lib/focus_tracker.hpp"
#include "lib/json.hpp"
#include "lib/states.hpp"
#include "lib/text.hpp"
#include "live/live.hpp"

namespace kestrova {

namespace {

constexpr std::string_view kMain = "main";
constexpr std::string_view kSettings = "settings";
constexpr std::string_view kOnboarding = "onboarding";

// Live values older than this are fetched again when the overlay comes up.
constexpr std::int64_t kShowRefreshMinAgeMs = 60000;

template <typename State>
State& state(State* s, const char* name) {
  if (s == nullptr) throw BrokenInvariant(std::string("the state ") + name + " is not managed");
  return *s;
}

ConfigState& config_state(AppHandle& app) { return state(app.states().config.get(), "ConfigState"); }
PinnedState& pinned_state(AppHandle& app) { return state(app.states().pinned.get(), "PinnedState"); }
MainKeyHeldState& main_key_held_state(AppHandle& app) {
  return state(app.states().main_key_held.get(), "MainKeyHeldState");
}
ShortcutState& shortcut_state(AppHandle& app) { return state(app.states().shortcuts.get(), "ShortcutState"); }
PreviousFocusState& previous_focus_state(AppHandle& app) {
  return state(app.states().previous_focus.get(), "PreviousFocusState");
}

// Failures of the broadcast are ignored everywhere here.
void emit_pin_changed(AppHandle& app, bool pinned) { (void)app.emit("pin-changed", pinned ? "true" : "false"); }

void unpin(AppHandle& app) {
  pinned_state(app).pinned.set(false);
  emit_pin_changed(app, false);
}

// The overlay comes up: pin-on-show, remember the window in front, show and focus "main", refresh live values.
void show_sequence(AppHandle& app) {
  bool pin_on_show = config_state(app).config.with([](const AppConfig& c) { return c.pin_enabled == true; });
  if (pin_on_show) {
    pinned_state(app).pinned.set(true);
    emit_pin_changed(app, true);
  }
  remember_previous_focus(app);
  (void)app.show_window(kMain);
  (void)app.focus_window(kMain);
  refresh_live(app, kShowRefreshMinAgeMs);
}

std::string json_text(std::string_view s) {
  std::string out;
  json::append_quoted(out, s);
  return out;
}

// The release asks the overlay page to hide the overlay. A page that does not answer (a script that never
// ends, a stalled or lost web process) cannot, and would keep the overlay over everything: the core hides it
// then, unless its own records say the overlay stays. A pin the page made before the release reached the core
// ahead of the page's answer, so a page that pinned is never overruled; a press since shows the overlay anew.
void ask_to_hide(AppHandle& app) {
  (void)app.emit("request-hide", "null");
  app.when_page_silent(kMain, kPageAnswerBound, [&app] {
    if (main_key_held_state(app).held.copy() || pinned_state(app).pinned.copy()) return;
    if (app.is_window_visible(kMain).value_or(false)) hide_overlay(app);
  });
}

// A text the parser finds no key in (a typo such as "Ctrl+Spcae", a key it does not know).
std::string no_combination(const std::string& text) {
  return "'" + text + "' names no key combination (a modifier and a key such as Ctrl+Space)";
}

}  // namespace

std::string shortcut_failures_json(const ShortcutFailures& failures) {
  std::string out = "{\"main\":";
  if (failures.main) json::append_quoted(out, *failures.main);
  else out += "null";
  out += ",\"pages\":{";
  bool first = true;
  for (const auto& [page_id, reason] : failures.pages) {
    if (!first) out += ',';
    first = false;
    json::append_quoted(out, page_id);
    out += ':';
    json::append_quoted(out, reason);
  }
  out += "}}";
  return out;
}

std::string get_hotkey_failures(AppHandle& app) {
  return shortcut_failures_json(shortcut_state(app).failures.copy());
}

std::expected<void, std::string> register_shortcuts(AppHandle& app, const AppConfig& config) {
  HotkeyService& hotkeys = app.hotkeys();
  if (auto ok = hotkeys.unregister_all(); !ok) return ok;

  // Each combination is tried on its own: one that fails takes no other down.
  ShortcutFailures failures;
  std::vector<std::string> lines;
  if (!trim_space(config.hotkey).empty()) {
    if (std::optional<KeyCombination> main = parse_hotkey(config.hotkey)) {
      auto ok = hotkeys.register_hotkey(*main, [&app](HotkeyState s) { on_main_hotkey(app, s); });
      if (!ok) failures.main = ok.error();
    } else {
      failures.main = no_combination(config.hotkey);
    }
    if (failures.main) lines.push_back(*failures.main);
  }

  if (config.page_hotkeys) {
    for (const auto& [page_id, text] : *config.page_hotkeys) {
      if (trim_space(text).empty()) continue;
      std::optional<std::string> failure;
      if (std::optional<KeyCombination> combination = parse_hotkey(text)) {
        auto ok = hotkeys.register_hotkey(
            *combination, [&app, page_id = std::string(page_id)](HotkeyState s) { on_page_hotkey(app, page_id, s); });
        if (!ok) failure = ok.error();
      } else {
        failure = no_combination(text);
      }
      if (!failure) continue;
      lines.push_back("Failed to register page hotkey '" + text + "': " + *failure);
      failures.pages.emplace(page_id, std::move(*failure));
    }
  }

  for (const std::string& line : lines) std::fprintf(stderr, "kestrova: %s\n", line.c_str());
  shortcut_state(app).failures.set(failures);
  (void)app.emit("hotkey-failures", shortcut_failures_json(failures));
  if (lines.empty()) return {};
  std::string text = lines.front();
  for (std::size_t i = 1; i < lines.size(); ++i) text += "\n" + lines[i];
  return std::unexpected(std::move(text));
}

void on_main_hotkey(AppHandle& app, HotkeyState state) {
  if (!app.has_window(kMain)) return;
  MainKeyHeldState& held = main_key_held_state(app);
  if (state == HotkeyState::released) {
    held.held.set(false);
    // The release of a press that closed the overlay asks nothing: the page, unpinned by then, would hide the
    // overlay again, and on a busy machine that request can arrive after the next press has shown it.
    if (held.closed_pinned.with([](bool& closed) { return std::exchange(closed, false); })) return;
    ask_to_hide(app);
    return;
  }
  held.held.set(true);
  bool was_pinned = pinned_state(app).pinned.with([](bool& pinned) { return std::exchange(pinned, false); });
  held.closed_pinned.set(was_pinned);
  if (was_pinned) {
    // A press on a pinned overlay closes it.
    emit_pin_changed(app, false);
    (void)app.hide_window(kMain);
    restore_previous_focus(app);
    return;
  }
  // The page says what closes an overlay a held hotkey showed: its release.
  (void)app.emit("hotkey-held", "null");
  show_sequence(app);
}

void on_page_hotkey(AppHandle& app, const std::string& page_id, HotkeyState state) {
  if (!app.has_window(kMain)) return;
  if (state == HotkeyState::released) {
    bool main_held = main_key_held_state(app).held.copy();
    // While the main hotkey is held, its own release asks.
    if (!main_held) ask_to_hide(app);
    return;
  }
  // The page switches while the window is still hidden.
  (void)app.emit("show-page", json_text(page_id));
  (void)app.emit("hotkey-held", json_text(page_id));
  if (app.is_window_visible(kMain).value_or(false)) return;
  show_sequence(app);
}

void set_pinned(AppHandle& app, bool pinned) {
  pinned_state(app).pinned.set(pinned);
  emit_pin_changed(app, pinned);
}

void hide_overlay(AppHandle& app) {
  unpin(app);
  if (app.has_window(kMain)) (void)app.hide_window(kMain);
  restore_previous_focus(app);
}

void open_settings(AppHandle& app) {
  unpin(app);
  if (app.has_window(kMain)) (void)app.hide_window(kMain);
  previous_focus_state(app).window.set(std::nullopt);
  // Before setup is finished there is nothing of the user's to set: the onboarding is where to come back to.
  bool unfinished =
      config_state(app).config.with([](const AppConfig& c) { return c.onboarding_completed == false; });
  if (unfinished && app.has_window(kOnboarding)) {
    (void)app.show_window(kOnboarding);
    (void)app.unminimize_window(kOnboarding);
    (void)app.focus_window(kOnboarding);
    return;
  }
  if (app.has_window(kSettings)) {
    (void)app.maximize_window(kSettings);
    (void)app.show_window(kSettings);
    (void)app.focus_window(kSettings);
  }
}

std::expected<void, std::string> update_hotkey(AppHandle& app, const std::string& hotkey) {
  // The hotkeys' fields alone: a configuration with pictures in it is not copied for them.
  const AppConfig stored =
      config_with(config_state(app).config.with([](const AppConfig& c) { return start_fields_of(c); }));
  AppConfig config = stored;
  config.hotkey = hotkey;
  auto registered = register_shortcuts(app, config);
  // A new main hotkey that cannot be had leaves the stored one in use: the Hotkey tab writes a main hotkey only
  // once it registers, so the hotkey the configuration names is the one that shows the overlay.
  if (!registered && hotkey != stored.hotkey && shortcut_state(app).failures.copy().main)
    (void)register_shortcuts(app, stored);
  return registered;
}

std::expected<void, std::string> complete_onboarding(AppHandle& app) {
  // Done for good: its page would only hold memory from now on.
  if (app.has_window(kOnboarding)) {
    (void)app.hide_window(kOnboarding);
    (void)app.close_window(kOnboarding);
  }
  return register_shortcuts(
      app, config_with(config_state(app).config.with([](const AppConfig& c) { return start_fields_of(c); })));
}

}  // namespace kestrova
