#include "lib/setup.hpp"

#include <system_error>
#include <thread>

#include "lib/clipboard.hpp"

namespace kestrova {

// The windows are created hidden and load their pages; the background threads start, detached.
std::expected<void, std::string> setup_app(AppHandle& app, const SetupValues&) {
  try {
    std::thread([&app] { watch_clipboard(app); }).detach();
  } catch (const std::system_error& e) {
    return std::unexpected(std::string("failed to start the clipboard watcher: ") + e.what());
  }
  return {};
}

// The arguments arrive here; no road acts on them yet.
void on_second_instance(AppHandle&, const std::vector<std::string>&, const std::string&) {}

}  // namespace kestrova
