#include "lib/overlay_control.hpp"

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

// The release asks the overlay page to hide the overlay. A page that does not answer (its web process
// stalled) cannot, and would keep the overlay over everything: the core hides it then.
void ask_to_hide(AppHandle& app) {
  (void)app.emit("request-hide", "null");
  if (!app.is_page_responsive(kMain)) hide_overlay(app);
}

}  // namespace

std::optional<std::uint32_t> page_number_of(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (;;) {
    std::size_t plus = text.find('+', start);
    pieces.push_back(text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start));
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) {
    std::string_view piece = trim_space(*it);
    if (piece.size() == 1 && piece[0] >= '1' && piece[0] <= '9') return static_cast<std::uint32_t>(piece[0] - '0');
  }
  return std::nullopt;
}

std::expected<void, std::string> register_shortcuts(AppHandle& app, const AppConfig& config) {
  HotkeyService& hotkeys = app.hotkeys();
  if (auto ok = hotkeys.unregister_all(); !ok) return ok;

  if (std::optional<KeyCombination> main = parse_hotkey(config.hotkey)) {
    auto ok = hotkeys.register_hotkey(*main, [&app](HotkeyState s) { on_main_hotkey(app, s); });
    if (!ok) return ok;
  }

  if (!config.page_hotkeys) return {};
  for (const auto& [page_id, text] : *config.page_hotkeys) {
    if (text.empty()) continue;
    std::optional<KeyCombination> combination = parse_hotkey(text);
    if (!combination) continue;
    std::optional<std::uint32_t> number = page_number_of(text);
    auto ok = hotkeys.register_hotkey(*combination, [&app, page_id = std::string(page_id), number](HotkeyState s) {
      on_page_hotkey(app, page_id, number, s);
    });
    if (!ok) return std::unexpected("Failed to register page hotkey '" + text + "': " + ok.error());
  }
  return {};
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
  show_sequence(app);
}

void on_page_hotkey(AppHandle& app, const std::string& page_id, std::optional<std::uint32_t> page_number,
                    HotkeyState state) {
  if (!app.has_window(kMain)) return;
  if (state == HotkeyState::released) {
    bool main_held = main_key_held_state(app).held.copy();
    // While the main hotkey is held, its own release asks.
    if (!main_held) ask_to_hide(app);
    return;
  }
  // The page switches while the window is still hidden.
  if (page_number) (void)app.emit("show-page-number", std::to_string(*page_number));
  else (void)app.emit("show-page", json_text(page_id));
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
  if (app.has_window(kSettings)) {
    (void)app.maximize_window(kSettings);
    (void)app.show_window(kSettings);
    (void)app.focus_window(kSettings);
  }
}

std::expected<void, std::string> update_hotkey(AppHandle& app, const std::string& hotkey) {
  AppConfig config = config_state(app).config.copy();
  config.hotkey = hotkey;
  return register_shortcuts(app, config);
}

std::expected<void, std::string> complete_onboarding(AppHandle& app) {
  if (app.has_window(kOnboarding)) (void)app.hide_window(kOnboarding);
  AppConfig config = config_state(app).config.copy();
  return register_shortcuts(app, config);
}

}  // namespace kestrova
