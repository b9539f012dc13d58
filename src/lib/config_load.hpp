// "config.json" read on a thread of its own, so that a big file (pictures in its snippets, tens of megabytes)
// does not hold the start: the tray and the hotkeys need only a few fields, read from the text ahead of the
// rest; everything else that uses the configuration waits for the whole of it (the state is pending until
// then), a save included, so nothing is ever written from a configuration read in part.
#pragma once

#include <condition_variable>
#include <filesystem>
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

// The start fields of a long configuration file, read a piece at a time into one small buffer (a whole copy
// of a big file in new memory takes longer than the start has); nothing for a shorter file, one that cannot
// be read, or one they cannot be read from.
std::optional<StartFields> read_start_fields_ahead(const std::filesystem::path& file);

class ConfigLoad {
 public:
  using Loader = std::function<AppConfig()>;
  using Ahead = std::function<std::optional<StartFields>()>;

  // On a new thread: the start fields with `ahead`, then the whole configuration with `load` (load_config, or
  // a test's), which `state` (pending) gets. Without a thread the reading is done here.
  static std::shared_ptr<ConfigLoad> start(ConfigState& state, Ahead ahead, Loader load);

  // The start fields: the whole configuration's when it is there, else those read ahead, else (a short file,
  // one they could not be read from) the whole configuration's once it is there.
  StartFields start_fields();

  // Runs `then` with the whole configuration's start fields once it is in the state: at once when it already
  // is, otherwise on the reading thread.
  void when_loaded(std::function<void(const StartFields&)> then);

 private:
  explicit ConfigLoad(ConfigState& state) : state_(state) {}
  void run(const Ahead& ahead, const Loader& load);

  ConfigState& state_;
  std::mutex lock_;
  std::condition_variable changed_;
  bool ahead_done_ = false;
  std::optional<StartFields> ahead_;
  std::optional<StartFields> loaded_;
  std::vector<std::function<void(const StartFields&)>> waiting_;
};

}  // namespace kestrova
