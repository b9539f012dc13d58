#include "lib/config_load.hpp"

#include <cstdio>
#include <exception>
#include <system_error>
#include <thread>

#include "lib/config_store.hpp"

namespace kestrova {

std::shared_ptr<ConfigLoad> ConfigLoad::start(ConfigState& state, Loader load) {
  std::shared_ptr<ConfigLoad> self(new ConfigLoad(state));
  try {
    std::thread([self, load = std::move(load)] { self->run(load); }).detach();
  } catch (const std::system_error&) {
    self->run(load);
  }
  return self;
}

void ConfigLoad::read_text(std::string_view text) {
  if (text.size() < kStartFieldsAheadBytes) return;
  std::optional<StartFields> fields = read_start_fields(text);
  if (!fields) return;
  {
    std::lock_guard hold(lock_);
    ahead_ = std::move(fields);
  }
  changed_.notify_all();
}

void ConfigLoad::run(const Loader& load) {
  AppConfig config;
  try {
    config = load([this](std::string_view text) { read_text(text); });
  } catch (const std::exception& e) {
    // Out of memory, say: the start goes on as with a file it could not read, and nothing is written.
    std::fprintf(stderr, "kestrova: reading the configuration failed (%s): starting from the default one\n", e.what());
    config = default_config();
  }
  const StartFields fields = start_fields_of(config);
  state_.config.fulfil(std::move(config));
  std::vector<std::function<void(const StartFields&)>> waiting;
  {
    std::lock_guard hold(lock_);
    loaded_ = fields;
    waiting.swap(waiting_);
  }
  changed_.notify_all();
  for (auto& then : waiting) then(fields);
}

StartFields ConfigLoad::start_fields() {
  std::unique_lock hold(lock_);
  changed_.wait(hold, [this] { return ahead_ || loaded_; });
  return loaded_ ? *loaded_ : *ahead_;
}

void ConfigLoad::when_loaded(std::function<void(const StartFields&)> then) {
  std::unique_lock hold(lock_);
  if (!loaded_) {
    waiting_.push_back(std::move(then));
    return;
  }
  const StartFields fields = *loaded_;
  hold.unlock();
  then(fields);
}

}  // namespace kestrova
