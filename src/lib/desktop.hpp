// The desktop services beside the windows that the setup hook and the overlay control use: the foreground
// window, the tray icon, window events and the URL scheme.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kestrova {

// A top-level window of any program, as the window system names it (an X11 window id). Only ever handed back
// to the window system.
using NativeWindow = std::uint64_t;

struct TrayMenuItem {
  std::string id;
  std::string label;
  // The window the item opens, if any: a page it makes on demand is made as the menu opens, so that it is
  // ready, or nearly, by the time the item is picked.
  std::string window;
};

enum class TrayIconEventKind { click, double_click, enter, move, leave };
enum class MouseButton { left, right, middle };

struct TrayIconEvent {
  TrayIconEventKind kind = TrayIconEventKind::click;
  MouseButton button = MouseButton::left;  // for clicks
  bool down = true;                        // for clicks: the press (true) or the release (false)
};

// The tray icon: the application's window icon with a tooltip and a menu that the right button opens.
struct TraySpec {
  std::string tooltip;
  std::vector<TrayMenuItem> menu;
  std::function<void(const std::string& item_id)> on_menu;
  std::function<void(const TrayIconEvent&)> on_icon;
};

enum class WindowEventKind {
  close_requested,
  focus_gained,
  focus_lost,
  // The engine reports that the window's page does not answer (its web process is stalled).
  page_unresponsive,
  // Escape pressed in the window while its page does not answer: the page cannot act on it.
  escape_on_unresponsive_page,
  other,
};

struct WindowEvent {
  WindowEventKind kind = WindowEventKind::other;
  // For close_requested: set by a handler to keep the window open.
  bool prevent_close = false;
};

using WindowEventHandler = std::function<void(WindowEvent&)>;

}  // namespace kestrova
