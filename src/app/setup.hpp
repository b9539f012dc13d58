// The start-up hook: runs once on the main thread when the event loop is ready and the three windows exist.
// Also the tray's two handlers and the two window-event handlers it installs.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/config.hpp"
#include "lib/desktop.hpp"

namespace kestrova {

class AppHandle;
class ConfigLoad;

struct SetupValues {
  std::optional<std::filesystem::path> handoff_path;  // none when no private folder could be had
  StartFields start;                                   // what the start goes by: the hotkeys, the onboarding
  // The configuration's reading, when it may still be going on: should the whole file say otherwise than
  // `start` (a big file found broken), the start goes on as it says.
  std::shared_ptr<ConfigLoad> load;
};

std::expected<void, std::string> setup_app(AppHandle& app, const SetupValues& values);

// "settings" runs open_settings, "quit" ends the program with 0; other ids do nothing.
void on_tray_menu_event(AppHandle& app, const std::string& item_id);
// A press or a release of the left button remembers the window in front and shows and focuses the overlay.
void on_tray_icon_event(AppHandle& app, const TrayIconEvent& event);
// "settings" and "onboarding": a close request hides the window instead.
void on_aux_window_event(AppHandle& app, const std::string& label, WindowEvent& event);
// "main": a pinned, visible overlay that loses the focus takes it back.
void on_main_window_event(AppHandle& app, WindowEvent& event);

// A later start handed over its arguments (program path first) and its current folder.
void on_second_instance(AppHandle& app, const std::vector<std::string>& args, const std::string& folder);

}  // namespace kestrova
