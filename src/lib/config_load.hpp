// "config.json" read on a thread of its own, so that a big file (pictures in its snippets, tens of megabytes)
// does not hold the start: the tray and the hotkeys need only a few fields, read from the text ahead of the
// rest; everything else that uses the configuration waits for the whole of it (the state is pending until
// then), a save included, so nothing is ever written from a configuration read in part.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "lib/config.hpp"
#include "lib/states.hpp"

namespace kestrova {

// A file this long has its start fields read ahead; a shorter one is read whole before the start goes on.
inline constexpr std::size_t kStartFieldsAheadBytes = 1024 * 1024;

class ConfigLoad {
 public:
  using Loader = std::function<AppConfig(const std::function<void(std::string_view)>& on_text)>;

  // Starts reading with `load` (load_config, or a test's) on a new thread; `state` (pending) gets the whole
  // configuration once it is read. Without a thread the reading is done here.
  static std::shared_ptr<ConfigLoad> start(ConfigState& state, Loader load);

  // The start fields: the whole configuration's when it is there, else those read ahead from a long text, else
  // (a short text, one they could not be read from) the whole configuration's once it is there.
  StartFields start_fields();

  // Runs `then` with the whole configuration's start fields once it is in the state: at once when it already
  // is, otherwise on the reading thread.
  void when_loaded(std::function<void(const StartFields&)> then);

 private:
  explicit ConfigLoad(ConfigState& state) : state_(state) {}
  void run(const Loader& load);
  void read_text(std::string_view text);

  ConfigState& state_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::optional<StartFields> ahead_;
  std::optional<StartFields> loaded_;
  std::vector<std::function<void(const StartFields&)>> waiting_;
};

}  // namespace kestrova
