#include "live/live_spec.hpp"

#include <array>

namespace kestrova {

namespace {

constexpr std::array<std::string_view, 10> kKeys = {"url",      "method", "body",   "auth_header", "auth_query",
                                                     "auth_basic", "response", "key_id", "json_path", "interval_min"};

// A text or null into an optional field; false for any other type.
bool read_optional_text(const json::Value& v, std::optional<std::string>& out) {
  if (v.is_null()) {
    out.reset();
    return true;
  }
  const std::string* s = v.as_string();
  if (s == nullptr) return false;
  out = *s;
  return true;
}

}  // namespace

std::optional<LiveSpec> parse_live_spec(std::string_view text) {
  // Repeats must stay visible, so the members are kept as written.
  auto doc = json::parse(text, {.keys = json::Keys::as_written});
  if (!doc) return std::nullopt;
  const json::Object* members = doc->as_object();
  if (members == nullptr) return std::nullopt;

  LiveSpec spec;
  std::array<bool, kKeys.size()> seen{};
  for (const json::Member& m : *members) {
    std::size_t k = 0;
    while (k < kKeys.size() && kKeys[k] != m.key) ++k;
    if (k == kKeys.size()) continue;  // the front end's own keys and anything else
    if (seen[k]) return std::nullopt;
    seen[k] = true;
    const json::Value& v = m.value;
    switch (k) {
      case 0:
      case 8: {
        const std::string* s = v.as_string();
        if (s == nullptr) return std::nullopt;
        (k == 0 ? spec.url : spec.json_path) = *s;
        break;
      }
      case 1: if (!read_optional_text(v, spec.method)) return std::nullopt; break;
      case 2: if (!read_optional_text(v, spec.body)) return std::nullopt; break;
      case 3: if (!read_optional_text(v, spec.auth_header)) return std::nullopt; break;
      case 4: if (!read_optional_text(v, spec.auth_query)) return std::nullopt; break;
      case 5: if (!read_optional_text(v, spec.auth_basic)) return std::nullopt; break;
      case 6: if (!read_optional_text(v, spec.response)) return std::nullopt; break;
      case 7:
        if (!read_optional_text(v, spec.key_id)) return std::nullopt;
        if (spec.key_id && spec.key_id->empty()) spec.key_id.reset();
        break;
      case 9: {
        if (v.is_null()) break;
        // Only a plain non-negative integer: the reader keeps "5.0" and "5e0" as doubles.
        const std::uint64_t* u = v.as_uint();
        if (u == nullptr || *u > 0xFFFFFFFFu) return std::nullopt;
        spec.interval_min = static_cast<std::uint32_t>(*u);
        break;
      }
    }
  }
  if (!seen[0] || !seen[8]) return std::nullopt;
  return spec;
}

std::vector<LiveItem> collect_live_items(const std::vector<Page>& pages) {
  std::vector<LiveItem> items;
  for (const Page& page : pages)
    for (const Snippet& s : page.snippets)
      if (s.content_type == "live") items.push_back({s.id, s.content, s.imported.value_or(false)});
  return items;
}

std::string live_map_json(const std::map<std::string, LiveEntry>& entries) {
  json::Writer w(false);
  w.begin_object();
  for (const auto& [id, e] : entries) {
    w.key(id);
    w.begin_object();
    w.key("value");
    w.value(e.value);
    w.key("fetched_at");
    if (e.fetched_at) w.number(*e.fetched_at);
    else w.null();
    w.key("error");
    if (e.error) w.string(*e.error);
    else w.null();
    w.key("loading");
    w.boolean(e.loading);
    w.end_object();
  }
  w.end_object();
  return w.take();
}

}  // namespace kestrova
