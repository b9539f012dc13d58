// Live values: snippets whose value is fetched from a web API.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "lib/config.hpp"
#include "lib/guarded.hpp"
#include "lib/json.hpp"

namespace kestrova {

class AppHandle;

struct LiveEntry {
  json::Value value;
  std::optional<std::int64_t> fetched_at;
  std::optional<std::string> error;
  bool loading = false;
};

struct LiveValues {
  std::map<std::string, LiveEntry> entries;  // by snippet id
  bool enabled = false;
};

struct LiveState {
  Guarded<LiveValues> value;
};

// Deletes the stored API key of every key id that `previous` names and `next` no longer does.
void purge_unused_live_keys(AppHandle& app, const AppConfig& previous, const AppConfig& next);

// Lets the live values catch up with the current configuration; returns without waiting for a fetch.
void refresh_live(AppHandle& app, std::optional<std::int64_t> min_age_ms);

}  // namespace kestrova
