// What command bodies and background work may ask of the running application. The desktop shell implements
// it; unit tests pass a fake.
#pragma once

#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace kestrova {

struct States;
class SystemClipboard;

class AppHandle {
 public:
  virtual ~AppHandle() = default;

  // The process-wide state objects.
  virtual States& states() = 0;

  // Sends `event` with a JSON payload to every window.
  virtual std::expected<void, std::string> emit(std::string_view event, std::string payload_json) = 0;

  // Window operations by label; from any thread, carried out on the main thread and awaited.
  virtual std::expected<void, std::string> show_window(std::string_view label) = 0;
  virtual std::expected<void, std::string> hide_window(std::string_view label) = 0;
  virtual std::expected<void, std::string> focus_window(std::string_view label) = 0;
  virtual std::expected<void, std::string> unminimize_window(std::string_view label) = 0;
  virtual std::expected<void, std::string> maximize_window(std::string_view label) = 0;
  virtual std::expected<bool, std::string> is_window_visible(std::string_view label) = 0;

  // The system clipboard; its calls may come from any thread.
  virtual SystemClipboard& clipboard() = 0;

  // Runs `task` on the worker pool; the caller does not wait.
  virtual void spawn_task(std::function<void()> task) = 0;
  // Runs blocking work on the pool kept for it; the caller does not wait.
  virtual void spawn_blocking(std::function<void()> work) = 0;
};

}  // namespace kestrova
