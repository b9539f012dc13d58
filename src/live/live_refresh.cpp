// The live values' refresh: the loop that looks every 30 s, the fetches on their workers with a fair share per
// host, the value map sent to the windows, and the API keys no live snippet names any more dropped.
#include <chrono>
#include <cstdio>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "lib/app_handle.hpp"
#include "lib/secret_store.hpp"
#include "lib/states.hpp"
#include "lib/worker_pool.hpp"
#include "live/live.hpp"
#include "live/live_extract.hpp"
#include "live/live_fetch.hpp"
#include "live/live_keys.hpp"

namespace kestrova {

namespace {

constexpr auto kLoopPeriod = std::chrono::seconds(30);
constexpr std::int64_t kDefaultIntervalMs = 300'000;
constexpr std::int64_t kMinuteMs = 60'000;
// The switch-on refresh fetches what began a minute or more before.
constexpr std::int64_t kSwitchOnMinAgeMs = 60'000;
// Fetches run at most this many at a time; the rest wait their turn, still marked loading, so a page of a
// thousand live snippets cannot use up threads or sockets.
constexpr std::size_t kLiveWorkers = 16;

LiveState& live_state(AppHandle& app) {
  LiveState* state = app.states().live.get();
  if (state == nullptr) throw BrokenInvariant("the state LiveState is not managed");
  return *state;
}

// Started at the first fetch and kept for the life of the process.
WorkerPool& live_pool() {
  static WorkerPool pool(kLiveWorkers);
  return pool;
}

// At most this many fetches of one host run at a time; the host's others wait in its own queue, so a host that
// times out holds a few workers, not the whole pool, and the other hosts' fetches go by.
constexpr std::size_t kFetchesPerHost = 4;
// Of those, fetches whose last try got no answer take at most this many, so a host that leaves some addresses
// unanswered keeps slots for the ones it answers.
constexpr std::size_t kUnansweredFetchesPerHost = 1;
// Once a host's full try has gone unanswered, the first tries still waiting for it (hundreds of snippets of one
// host, none fetched yet) are quick ones: each has this long to answer, and this many of them may run for the
// host beside its full ones. A good address that answers within that is not held behind the dead ones, which
// get their full try after, one at a time; an address whose full try went unanswered waits behind at once.
constexpr std::chrono::milliseconds kQuickTryTimeout{1000};
constexpr std::size_t kQuickTriesPerHost = 8;

// One fetch as the queues run it, with the time it has (a quick try's, or the full one).
using Fetch = std::function<LiveTry(std::chrono::milliseconds timeout)>;

// What a fetch knows of its address: never fetched, answered last time, or not answered last time.
enum class Known { first_try, answered, unanswered };

struct Waiting {
  std::string address;
  Fetch fetch;
  Known known;
};

// Waiting fetches taken one address at a time in turn: many snippets of one address never hold another's.
class AddressTurns {
 public:
  bool empty() const { return turn_.empty(); }
  const Waiting& front() const { return by_address_.find(turn_.front())->second.front(); }
  void push(Waiting waiting) {
    auto& queue = by_address_[waiting.address];
    if (queue.empty()) turn_.push_back(waiting.address);
    queue.push_back(std::move(waiting));
  }
  Waiting pop() {
    const std::string address = std::move(turn_.front());
    turn_.pop_front();
    auto it = by_address_.find(address);
    Waiting waiting = std::move(it->second.front());
    it->second.pop_front();
    if (it->second.empty()) by_address_.erase(it);
    else turn_.push_back(address);
    return waiting;
  }

 private:
  std::map<std::string, std::deque<Waiting>> by_address_;
  std::deque<std::string> turn_;
};

// The fetches waiting for their host, and how many of each host run. A host's fetches whose last try was
// answered (or that were never tried) go before those whose last try got no answer: a good snippet is never
// left behind hundreds of dead ones on the same host.
class HostQueues {
 public:
  void post(const std::string& host, const std::string& address, Known known, Fetch fetch) {
    std::vector<Started> started;
    {
      std::lock_guard lock(mutex_);
      Host& h = hosts_[host];
      Waiting waiting{address, std::move(fetch), known};
      // A first try that finds none waiting and a full slot free is a full one, as every fetch of a host of a
      // few snippets is; once the host has left a full try unanswered it takes its turn as a quick one.
      if (known == Known::first_try && h.ahead.empty() && !h.quiet && h.running < kFetchesPerHost) {
        h.running += 1;
        started.push_back({std::move(waiting), Slot::full});
      } else {
        (known == Known::unanswered ? h.behind : h.ahead).push(std::move(waiting));
        fill(h, started);
      }
    }
    for (Started& s : started) start(host, std::move(s));
  }

 private:
  enum class Slot { full, quick };
  struct Started {
    Waiting waiting;
    Slot slot;
  };
  struct Host {
    std::size_t running = 0;  // full tries, the unanswered among them
    std::size_t running_unanswered = 0;
    std::size_t running_quick = 0;
    AddressTurns ahead;   // never tried, or answered last time
    AddressTurns behind;  // not answered last time
    bool quiet = false;   // its last full try got no answer
    std::set<std::string> quiet_addresses;  // addresses whose try got no answer since the host was last idle
    bool idle() const { return running == 0 && running_quick == 0 && ahead.empty() && behind.empty(); }
  };

  // Takes what may start now, counting it.
  static void fill(Host& h, std::vector<Started>& started) {
    while (!h.ahead.empty()) {
      const bool first = h.ahead.front().known == Known::first_try;
      if (first && h.quiet_addresses.contains(h.ahead.front().address)) {
        Waiting waiting = h.ahead.pop();
        waiting.known = Known::unanswered;
        h.behind.push(std::move(waiting));
      } else if (first && h.quiet) {
        // Only quick ones: a full slot held 10 s by a dead address is what the quick tries are for.
        if (h.running_quick >= kQuickTriesPerHost) break;
        h.running_quick += 1;
        started.push_back({h.ahead.pop(), Slot::quick});
      } else if (h.running < kFetchesPerHost) {
        h.running += 1;
        started.push_back({h.ahead.pop(), Slot::full});
      } else {
        break;
      }
    }
    while (h.ahead.empty() && !h.behind.empty() && h.running < kFetchesPerHost &&
           h.running_unanswered < kUnansweredFetchesPerHost) {
      h.running += 1;
      h.running_unanswered += 1;
      started.push_back({h.behind.pop(), Slot::full});
    }
  }

  // The fetch runs on the pool; when it ends the host's next ones take its place, or its place is given up. A
  // quick try that got no answer waits behind for its full try.
  void start(const std::string& host, Started s) {
    live_pool().post([this, host, s = std::move(s)]() mutable {
      LiveTry tried = LiveTry::answered;
      try {
        tried = s.waiting.fetch(s.slot == Slot::quick ? kQuickTryTimeout : kLiveRequestTimeout);
      } catch (...) {
        ended(host, std::move(s), LiveTry::answered);
        throw;
      }
      ended(host, std::move(s), tried);
    });
  }

  void ended(const std::string& host, Started s, LiveTry tried) {
    std::vector<Started> started;
    {
      std::lock_guard lock(mutex_);
      Host& h = hosts_[host];
      if (s.slot == Slot::quick) h.running_quick -= 1;
      else h.running -= 1;
      if (s.slot == Slot::full && s.waiting.known == Known::unanswered) h.running_unanswered -= 1;
      if (s.slot == Slot::full) h.quiet = tried != LiveTry::answered;
      if (tried != LiveTry::answered) h.quiet_addresses.insert(s.waiting.address);
      if (tried == LiveTry::again) {
        s.waiting.known = Known::unanswered;
        h.behind.push(std::move(s.waiting));
      }
      fill(h, started);
      if (started.empty() && h.idle()) hosts_.erase(host);
    }
    for (Started& next : started) start(host, std::move(next));
  }

  std::mutex mutex_;
  std::map<std::string, Host> hosts_;
};

// A fetch that got no answer at all: a timeout or a host out of reach (a status snippet says "no answer").
bool got_no_answer(const std::optional<std::string>& error, const json::Value& value) {
  return (error && error->starts_with("Can't reach ")) || value == json::Value("Down \u00B7 no answer");
}

HostQueues& host_queues() {
  static HostQueues queues;
  return queues;
}

// The host a fetch is counted against: what its address names, in lower case.
std::string fetch_host(const LiveSpec& spec) {
  std::string host = live_host_text(spec.url);
  for (char& c : host)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return host;
}

// Reads the stored keys of keyed snippets before their fetch is queued: a locked keyring's unlock prompt
// holds this thread for as long as it stays open, never a fetch worker.
WorkerPool& live_key_pool() {
  static WorkerPool pool(1);
  return pool;
}

// The outcome of a snippet's fetch in the map, and the map on its way to the windows.
void store_and_send(AppHandle& app, const std::string& snippet_id,
                    const std::expected<json::Value, std::string>& outcome) {
  LiveState& state = live_state(app);
  const std::int64_t now = state.clock.wall_ms();
  state.value.with([&](LiveValues& values) { store_live_outcome(values, snippet_id, outcome, now); });
  emit_live_updated(app);
}

}  // namespace

std::int64_t live_now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::int64_t live_steady_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::optional<std::vector<LiveJob>> plan_live_refresh(LiveValues& values, const std::vector<LiveItem>& items,
                                                     std::int64_t now, std::optional<std::int64_t> min_age_ms) {
  const std::size_t removed = std::erase_if(values.entries, [&](const auto& kv) {
    for (const LiveItem& item : items)
      if (item.snippet_id == kv.first) return false;
    return true;
  });
  if (removed > 0) values.unsent = true;
  if (!values.enabled) return std::nullopt;

  std::vector<LiveJob> jobs;
  for (const LiveItem& item : items) {
    std::optional<LiveSpec> spec = parse_live_spec(item.content);
    auto [it, created] = values.entries.try_emplace(item.snippet_id);
    LiveEntry& entry = it->second;
    if (created) values.unsent = true;
    if (!spec) {
      if (entry.error != kIncompleteSpecText) values.unsent = true;
      entry.error = std::string(kIncompleteSpecText);
      entry.spec = item.content;
      continue;
    }
    if (entry.loading) continue;
    if (entry.spec != item.content) {
      entry.value = json::Value();
      entry.fetched_at.reset();
      entry.error.reset();
      entry.started_at = 0;
    } else {
      std::int64_t threshold = kDefaultIntervalMs;
      if (min_age_ms) threshold = *min_age_ms;
      else if (spec->interval_min) threshold = std::max<std::int64_t>(1, *spec->interval_min) * kMinuteMs;
      if (now - entry.started_at < threshold) continue;
    }
    const bool unanswered = got_no_answer(entry.error, entry.value);
    const bool first_try = !entry.fetched_at && !entry.error && entry.value.is_null();
    entry.spec = item.content;
    entry.loading = true;
    entry.started_at = now;
    values.unsent = true;
    jobs.push_back({item.snippet_id, std::move(*spec), unanswered, first_try});
  }
  return jobs;
}

void store_live_outcome(LiveValues& values, const std::string& snippet_id,
                        const std::expected<json::Value, std::string>& outcome, std::int64_t now) {
  auto it = values.entries.find(snippet_id);
  if (it == values.entries.end()) return;  // the snippet left the configuration meanwhile
  LiveEntry& entry = it->second;
  values.unsent = true;
  entry.loading = false;
  if (outcome) {
    entry.value = *outcome;
    entry.fetched_at = now;
    entry.error.reset();
  } else {
    entry.error = outcome.error();
  }
}

void refresh_live(AppHandle& app, std::optional<std::int64_t> min_age_ms) {
  ConfigState* config_state = app.states().config.get();
  if (config_state == nullptr) throw BrokenInvariant("the state ConfigState is not managed");
  std::vector<LiveItem> items =
      config_state->config.with([](const AppConfig& c) { return collect_live_items(c.pages); });
  std::erase_if(items, [](const LiveItem& item) { return item.paused; });
  LiveState& state = live_state(app);
  const std::int64_t now = state.clock.steady_ms();
  bool changed = false;
  auto jobs = state.value.with([&](LiveValues& values) {
    auto planned = plan_live_refresh(values, items, now, min_age_ms);
    changed = values.unsent;
    return planned;
  });
  if (!jobs) return;
  // A map the windows already hold is not sent again: every show of the overlay asks for a refresh, and a
  // broadcast makes every window draw again at that very moment.
  if (changed) emit_live_updated(app);
  for (LiveJob& job : *jobs) {
    const std::string host = fetch_host(job.spec);
    const std::string address = job.spec.url;
    const Known known = job.unanswered ? Known::unanswered : job.first_try ? Known::first_try : Known::answered;
    if (!job.spec.key_id) {
      host_queues().post(host, address, known, [&app, job = std::move(job)](std::chrono::milliseconds timeout) {
        return live_snippet_worker(app, job.snippet_id, job.spec, std::nullopt, timeout);
      });
      continue;
    }
    live_key_pool().post([&app, host, address, known, job = std::move(job)]() mutable {
      std::expected<std::string, std::string> key = std::unexpected(std::string(kNoStoredKeyText));
      try {
        key = load_live_key_for(*job.spec.key_id, job.spec.url, app.secrets());
      } catch (const std::exception&) {
        // A store that fails reads as no key, as every other failure of a read does.
      }
      // Without its key the snippet says why, and nothing is fetched.
      if (!key) {
        store_and_send(app, job.snippet_id, std::unexpected(std::move(key.error())));
        return;
      }
      // Shared: the queue copies what it holds, and a key has one copy to wipe.
      auto held = std::make_shared<std::optional<std::string>>(std::move(*key));
      host_queues().post(host, address, known, [&app, job = std::move(job), held](std::chrono::milliseconds timeout) {
        const LiveTry tried = live_snippet_worker(app, job.snippet_id, job.spec, *held, timeout);
        // Kept for the full try that follows a quick one without an answer.
        if (tried != LiveTry::again && *held) wipe(**held);
        return tried;
      });
    });
  }
}

void wait_for_live_fetches(LiveState& state) {
  live_key_pool().wait_idle();
  live_pool().wait_idle();
  state.broadcaster.flush();
}

LiveTry live_snippet_worker(AppHandle& app, const std::string& snippet_id, const LiveSpec& spec,
                         const std::optional<std::string>& key, std::chrono::milliseconds timeout) {
  std::expected<json::Value, std::string> outcome;
  try {
    outcome = run_live_spec(spec, key, app.http(), timeout);
  } catch (const std::exception& e) {
    // The entry still leaves the loading state with a text.
    outcome = std::unexpected(std::string("The fetch failed: ") + e.what());
  }
  const bool no_answer =
      got_no_answer(outcome ? std::nullopt : std::optional(outcome.error()), outcome ? *outcome : json::Value());
  if (no_answer && timeout < kLiveRequestTimeout) return LiveTry::again;
  store_and_send(app, snippet_id, outcome);
  return no_answer ? LiveTry::unanswered : LiveTry::answered;
}


void live_refresh_loop(AppHandle& app) {
  for (;;) {
    std::this_thread::sleep_for(kLoopPeriod);
    try {
      refresh_live(app, std::nullopt);
    } catch (const std::exception& e) {
      // A broken state ends this thread only.
      std::fprintf(stderr, "kestrova: the live refresh stopped: %s\n", e.what());
      return;
    }
  }
}

void emit_live_updated(AppHandle& app) {
  LiveState& state = live_state(app);
  state.broadcaster.request([&app, &state] {
    auto entries = state.value.with([](LiveValues& v) {
      v.unsent = false;
      return v.entries;
    });
    static_cast<void>(app.emit("live-updated", live_map_json(entries)));
  });
}

std::string get_live_values(LiveState& state) {
  return live_map_json(state.value.with([](const LiveValues& v) { return v.entries; }));
}

void set_live_enabled(AppHandle& app, bool enabled) {
  const bool was = live_state(app).value.with([&](LiveValues& v) { return std::exchange(v.enabled, enabled); });
  if (enabled && !was) refresh_live(app, kSwitchOnMinAgeMs);
}

void purge_unused_live_keys(AppHandle& app, const AppConfig& previous, const AppConfig& next) {
  // The sets come from the configurations in memory; the deletes wait for the store on the blocking pool.
  std::vector<std::string> gone = unused_live_key_ids(previous, next);
  if (gone.empty()) return;
  app.spawn_blocking([&app, gone = std::move(gone)] {
    for (const std::string& id : gone) delete_live_key(id, app.secrets());
  });
}

}  // namespace kestrova
