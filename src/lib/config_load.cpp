/*
 * Reads the configuration on a detached thread and hands its start fields to whoever waits for
 * them. `run` publishes the fields read ahead, then fills the state, then publishes the whole
 * configuration's fields; `lock_` guards both sets, and `changed_` wakes `start_fields` after
 * each.
 */
#include "lib/config_load.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <system_error>
#include <thread>

#include "lib/config_store.hpp"

namespace kestrova {

namespace {

constexpr std::size_t kPieceBytes = 1024 * 1024;

}  // namespace

std::optional<StartFields> read_start_fields_ahead(const std::filesystem::path& file) {
  int fd = -1;
  // Without O_NONBLOCK, opening a named pipe that has no writer would block here, before the check
  // for a regular file can turn it away.
  do fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::nullopt;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::size_t>(st.st_size) < kStartFieldsAheadBytes)
    return std::nullopt;
  std::string buffer(kPieceBytes, '\0');
  StartFieldsReader reader;
  // A file of 2.5 MiB typically takes three reads, then a fourth that returns 0 and ends the text;
  // a short read alone ends nothing.
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return reader.finish();
    if (!reader.feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)))) return std::nullopt;
  }
}

std::shared_ptr<ConfigLoad> ConfigLoad::start(ConfigState& state, Ahead ahead, Loader load) {
  std::shared_ptr<ConfigLoad> self(new ConfigLoad(state));
  try {
    // The thread's copy of `self` keeps the object alive once the caller drops its own; `state` is
    // a mere reference and must outlive the thread.
    std::thread([self, ahead = std::move(ahead), load = std::move(load)] { self->run(ahead, load); }).detach();
  } catch (const std::system_error&) {
    self->run(ahead, load);
  }
  return self;
}

void ConfigLoad::run(const Ahead& ahead, const Loader& load) {
  std::optional<StartFields> fields_ahead = ahead ? ahead() : std::nullopt;
  {
    std::lock_guard hold(lock_);
    ahead_ = std::move(fields_ahead);
    ahead_done_ = true;
  }
  changed_.notify_all();

  AppConfig config;
  try {
    config = load();
  } catch (const std::exception& e) {
    // Out of memory, say: the start goes on as with a file it could not read, and nothing is written.
    std::fprintf(stderr, "kestrova: reading the configuration failed (%s): starting from the default one\n", e.what());
    config = default_config();
  }
  const StartFields fields = start_fields_of(config);
  // Before `loaded_` is set, so that a callback finds the state filled.
  state_.config.fulfil(std::move(config));
  std::vector<std::function<void(const StartFields&)>> waiting;
  {
    std::lock_guard hold(lock_);
    loaded_ = fields;
    // Swapped out under the lock `when_loaded` checks `loaded_` with, so no callback is missed or
    // run twice.
    waiting.swap(waiting_);
  }
  changed_.notify_all();
  for (auto& then : waiting) then(fields);
}

StartFields ConfigLoad::start_fields() {
  std::unique_lock hold(lock_);
  changed_.wait(hold, [this] { return loaded_ || (ahead_done_ && ahead_); });
  return loaded_ ? *loaded_ : *ahead_;
}

void ConfigLoad::when_loaded(std::function<void(const StartFields&)> then) {
  std::unique_lock hold(lock_);
  if (!loaded_) {
    waiting_.push_back(std::move(then));
    return;
  }
  const StartFields fields = *loaded_;
  // Released first, as `then` may call `start_fields`, which takes this lock.
  hold.unlock();
  then(fields);
}

}  // namespace kestrova
