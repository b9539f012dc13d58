// What command bodies and background work may ask of the running application. The desktop shell implements
// it; unit tests pass a fake.
#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "lib/desktop.hpp"
#include "lib/hotkey_service.hpp"

namespace kestrova {

struct States;
class SystemClipboard;
class HttpClient;
class SecretStore;
class Dialogs;

// How long a page has to answer before it is taken for stalled, where the user waits on it (a release or an
// Escape that it would close the overlay on): about three times the longest answer of a live page with a busy
// loop on every core (0.7 s), and under the engine's own 3 s before it calls a web process unresponsive.
inline constexpr std::chrono::milliseconds kPageAnswerBound{2000};

class AppHandle {
 public:
  virtual ~AppHandle() = default;

  // The process-wide state objects.
  virtual States& states() = 0;

  // Sends `event` with a JSON payload to every window, and to the core's own listeners of it.
  virtual std::expected<void, std::string> emit(std::string_view event, std::string payload_json) = 0;
  // `listener` hears every later `emit` of `event`, on the thread that emits it.
  virtual void listen(std::string_view event, std::function<void(const std::string& payload_json)> listener) = 0;

  // Window operations by label; from any thread, carried out on the main thread and awaited.
  virtual std::expected<void, std::string> show_window(std::string_view label) = 0;
  virtual std::expected<void, std::string> hide_window(std::string_view label) = 0;
  virtual std::expected<void, std::string> focus_window(std::string_view label) = 0;
  virtual std::expected<void, std::string> unminimize_window(std::string_view label) = 0;
  virtual std::expected<void, std::string> maximize_window(std::string_view label) = 0;
  virtual std::expected<bool, std::string> is_window_visible(std::string_view label) = 0;
  // Runs `then` on the main thread when the window's page does not answer within `bound`: its web process is
  // reported unresponsive or gone (then at once), or a script of the page keeps it busy past the bound. Nothing
  // runs when the page answers in time, or for a window whose page is still to be made.
  virtual void when_page_silent(std::string_view label, std::chrono::milliseconds bound,
                                std::function<void()> then) = 0;
  // Whether the application context declared a window with this label, and it was not closed.
  virtual bool has_window(std::string_view label) = 0;
  // Takes a window that will not be shown again away, its page with it: has_window is false from here on.
  virtual std::expected<void, std::string> close_window(std::string_view label) = 0;
  // Full screen without decorations, on the monitor the window is on; asked again before each show.
  virtual std::expected<void, std::string> set_borderless_fullscreen(std::string_view label) = 0;
  // `handler` hears the window's events on the main thread from now on.
  virtual std::expected<void, std::string> on_window_event(std::string_view label, WindowEventHandler handler) = 0;

  // The global hotkey service.
  virtual HotkeyService& hotkeys() = 0;

  // The window that has the keyboard focus, of whichever program; none when the window system names none.
  virtual std::optional<NativeWindow> foreground_window() = 0;
  // Asks the window system to give `window` the focus; a window that is gone is not an error of ours.
  virtual std::expected<void, std::string> bring_to_foreground(NativeWindow window) = 0;

  // Creates the tray icon with its menu; the failure text when the menu or the icon cannot be made.
  virtual std::expected<void, std::string> create_tray(TraySpec spec) = 0;
  // Whether the tray icon is on screen: a desktop without a system tray never shows it.
  virtual bool tray_shown() = 0;
  // Registers the URL schemes of the application context for the current user, this program as their handler.
  virtual std::expected<void, std::string> register_url_schemes() = 0;
  // The display name of the program that opens the file at `path` by default, or nothing when none is known.
  virtual std::optional<std::string> program_for_file(const std::string& path) = 0;
  // Leaves the event loop; the program ends with `code`.
  virtual void exit(int code) = 0;

  // The system clipboard; its calls may come from any thread.
  virtual SystemClipboard& clipboard() = 0;

  // Blocking HTTP and HTTPS requests; from any thread.
  virtual HttpClient& http() = 0;
  // The credential store; from any thread.
  virtual SecretStore& secrets() = 0;
  // The native file dialogs; called from worker threads only.
  virtual Dialogs& dialogs() = 0;

  // Runs `task` on the worker pool; the caller does not wait.
  virtual void spawn_task(std::function<void()> task) = 0;
  // Runs blocking work on the pool kept for it; the caller does not wait.
  virtual void spawn_blocking(std::function<void()> work) = 0;
};

}  // namespace kestrova
