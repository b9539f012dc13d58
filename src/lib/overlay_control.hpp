// Overlay control: the global shortcuts and their handlers, and the commands that pin, hide and switch
// windows.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "lib/config.hpp"
#include "lib/hotkey_service.hpp"

namespace kestrova {

class AppHandle;

// Unregisters every global shortcut of the program, then registers the main hotkey and each non-empty page
// hotkey of `config`. A text that names no key combination, or a combination the service refuses, is left
// out and the others are registered all the same. The failures are kept for the windows
// (`shortcut_failures`), announced with "hotkey-failures", written to standard error and given back as one
// text, a line each ("Failed to register page hotkey '<text>': <reason>" for a page hotkey).
// Every page hotkey shows the page it is stored for.
std::expected<void, std::string> register_shortcuts(AppHandle& app, const AppConfig& config);

// What the last registration left out, as JSON: {"main": reason or null, "pages": {page id: reason}}.
std::string shortcut_failures_json(const ShortcutFailures& failures);
std::string get_hotkey_failures(AppHandle& app);

void on_main_hotkey(AppHandle& app, HotkeyState state);
void on_page_hotkey(AppHandle& app, const std::string& page_id, HotkeyState state);

// The commands.
void set_pinned(AppHandle& app, bool pinned);
void hide_overlay(AppHandle& app);
void open_settings(AppHandle& app);
std::expected<void, std::string> update_hotkey(AppHandle& app, const std::string& hotkey);
std::expected<void, std::string> complete_onboarding(AppHandle& app);

}  // namespace kestrova
