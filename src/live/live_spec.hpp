// The live specification stored in a live snippet's content, the live snippets of a configuration, and the
// live value map sent to the windows.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/config.hpp"
#include "lib/json.hpp"

namespace kestrova {

struct LiveSpec {
  std::string url;
  std::optional<std::string> method;
  std::optional<std::string> body;
  std::optional<std::string> auth_header;
  std::optional<std::string> auth_query;
  std::optional<std::string> auth_basic;
  std::optional<std::string> response;
  std::optional<std::string> key_id;  // never the empty text: an empty one reads as absent
  std::string json_path;
  std::optional<std::uint32_t> interval_min;
  friend bool operator==(const LiveSpec&, const LiveSpec&) = default;
};

// The live spec a content holds, or none when it cannot be read (the reader's reason is never shown).
std::optional<LiveSpec> parse_live_spec(std::string_view text);

struct LiveItem {
  std::string snippet_id;
  std::string content;
  bool paused = false;  // imported and not yet confirmed by the user: never fetched
};

// Every snippet whose content_type is exactly "live", pages and snippets in order, whatever the page's kind.
std::vector<LiveItem> collect_live_items(const std::vector<Page>& pages);

// What the windows see of one live snippet; `spec` and `started_at` stay in the core.
struct LiveEntry {
  json::Value value;  // null: none
  std::optional<std::int64_t> fetched_at;
  std::optional<std::string> error;
  bool loading = false;
  std::string spec;  // the content the entry was last judged by
  std::int64_t started_at = 0;  // of the steady clock
  friend bool operator==(const LiveEntry&, const LiveEntry&) = default;
};

// The live value map, compact: {"<id>":{"value":…,"fetched_at":…,"error":…,"loading":…},…}.
std::string live_map_json(const std::map<std::string, LiveEntry>& entries);

}  // namespace kestrova
