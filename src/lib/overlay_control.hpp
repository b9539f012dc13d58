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
// hotkey of `config`, skipping a text without a key. Stops at the first combination the service refuses and
// gives back that failure ("Failed to register page hotkey '<text>': <service text>" for a page hotkey).
std::expected<void, std::string> register_shortcuts(AppHandle& app, const AppConfig& config);

// The page-number rule: the last "+"-piece that trims to a single digit 1 to 9, or none.
std::optional<std::uint32_t> page_number_of(std::string_view page_hotkey_text);

void on_main_hotkey(AppHandle& app, HotkeyState state);
void on_page_hotkey(AppHandle& app, const std::string& page_id, std::optional<std::uint32_t> page_number,
                    HotkeyState state);

// The commands.
void set_pinned(AppHandle& app, bool pinned);
void hide_overlay(AppHandle& app);
void open_settings(AppHandle& app);
std::expected<void, std::string> update_hotkey(AppHandle& app, const std::string& hotkey);
std::expected<void, std::string> complete_onboarding(AppHandle& app);

}  // namespace kestrova
