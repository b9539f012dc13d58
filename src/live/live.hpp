// Live values: snippets whose value is fetched from a web API. The refresh scheduler, its workers and the
// commands the windows use to see and switch the live values.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "lib/config.hpp"
#include "lib/guarded.hpp"
#include "lib/json.hpp"
#include "live/live_broadcast.hpp"
#include "live/live_fetch.hpp"
#include "live/live_spec.hpp"

namespace kestrova {

class AppHandle;

struct LiveValues {
  std::map<std::string, LiveEntry> entries;  // by snippet id
  bool enabled = false;
  // The entries changed since the windows last got them.
  bool unsent = false;
};

// UTC milliseconds since the Unix epoch, the fraction cut off.
std::int64_t live_now_ms();
// Milliseconds of a clock that never jumps (it counts from an arbitrary point, the boot on Linux).
std::int64_t live_steady_ms();

// The two clocks of the live values: the wall clock says when a value was fetched (the windows show its age);
// the steady one decides when a snippet is due, so that setting the wall clock never stops or floods refreshes.
struct LiveClock {
  std::function<std::int64_t()> wall_ms = live_now_ms;
  std::function<std::int64_t()> steady_ms = live_steady_ms;
};

struct LiveState {
  Guarded<LiveValues> value;
  LiveClock clock;  // replaced only before the first refresh
  LiveBroadcaster broadcaster;
};

// A fetch handed from a refresh to a worker: the live spec as the refresh read it.
struct LiveJob {
  std::string snippet_id;
  LiveSpec spec;
  // Its last fetch got no answer at all (a timeout, a host out of reach): it waits behind the fetches that did.
  bool unanswered = false;
  // It was never fetched (or its content changed since): nothing is known of its address yet.
  bool first_try = false;
};

inline constexpr std::string_view kIncompleteSpecText =
    "This live snippet's settings are incomplete \u2014 edit it in Settings";

// The bookkeeping of one refresh under the lock: drops vanished snippets, and when refreshing is enabled marks
// the due ones loading at `now` (of the steady clock) and gives their jobs. None while refreshing is disabled. Any change it makes
// sets `unsent`.
std::optional<std::vector<LiveJob>> plan_live_refresh(LiveValues& values, const std::vector<LiveItem>& items,
                                                     std::int64_t now, std::optional<std::int64_t> min_age_ms);

// A worker's outcome into its entry, when the entry still exists; `now` is of the wall clock.
void store_live_outcome(LiveValues& values, const std::string& snippet_id,
                        const std::expected<json::Value, std::string>& outcome, std::int64_t now);

// Lets the live values catch up with the current configuration; returns without waiting for a fetch.
void refresh_live(AppHandle& app, std::optional<std::int64_t> min_age_ms);

// Waits until no fetch is queued or running, nor any send it asked for.
void wait_for_live_fetches(LiveState& state);

// How a live fetch went: an answer of any kind (stored), no answer at all (stored), or a quick try without an
// answer (nothing stored: a full try follows).
enum class LiveTry { answered, unanswered, again };

// One due snippet's fetch, run on the live workers' pool, with the stored key when its spec names one (read
// beforehand, on a thread of its own), within `timeout`. A quick try (less than the full time) that gets no
// answer at all stores nothing; every other outcome is stored.
LiveTry live_snippet_worker(AppHandle& app, const std::string& snippet_id, const LiveSpec& spec,
                         const std::optional<std::string>& key,
                         std::chrono::milliseconds timeout = kLiveRequestTimeout);

// Forever: 30 s of sleep, then a refresh without a minimum age. Returns only when a state is broken.
void live_refresh_loop(AppHandle& app);

// Asks for "live-updated" with the whole map as it will be when sent (see LiveBroadcaster); returns at once.
// A failed broadcast is ignored.
void emit_live_updated(AppHandle& app);

// The live value map as JSON text.
std::string get_live_values(LiveState& state);

void set_live_enabled(AppHandle& app, bool enabled);

// Deletes the stored API key of every key id that `previous` names and `next` no longer does, on the
// blocking pool: it returns without waiting for the credential store.
void purge_unused_live_keys(AppHandle& app, const AppConfig& previous, const AppConfig& next);

}  // namespace kestrova
