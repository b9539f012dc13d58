#include "lib/config.hpp"

#include <array>
#include <limits>
#include <type_traits>

namespace kestrova {

namespace {

using json::Value;
using Result = std::expected<void, std::string>;

// ---- failure texts -------------------------------------------------------------------------------------------

std::unexpected<std::string> invalid_type(const Value& v, std::string_view wanted) {
  return std::unexpected("invalid type: " + json::describe_unexpected(v) + ", expected " + std::string(wanted));
}

// ---- value readers ---------------------------------------------------------------------------------------------

Result read(const Value& v, std::string& out);
Result read(const Value& v, std::uint32_t& out);
Result read(const Value& v, bool& out);
Result read(const Value& v, std::map<std::string, std::string>& out);
Result read(const Value& v, ThemeColors& out);
Result read(const Value& v, SavedTheme& out);
Result read(const Value& v, OverlayShortcuts& out);
Result read(const Value& v, ClipboardConfig& out);
Result read(const Value& v, Snippet& out);
Result read(const Value& v, Page& out);
Result read(const Value& v, AppConfig& out);
template <class T>
Result read(const Value& v, std::optional<T>& out);
template <class T>
Result read(const Value& v, std::vector<T>& out);

template <class T>
Result read(const Value& v, std::optional<T>& out) {
  if (v.is_null()) {
    out.reset();
    return {};
  }
  T value{};
  if (auto r = read(v, value); !r) return r;
  out = std::move(value);
  return {};
}

template <class T>
Result read(const Value& v, std::vector<T>& out) {
  const auto* items = v.as_array();
  if (items == nullptr) return invalid_type(v, "a sequence");
  out.clear();
  out.reserve(items->size());
  for (const auto& item : *items) {
    T value{};
    if (auto r = read(item, value); !r) return r;
    out.push_back(std::move(value));
  }
  return {};
}

Result read(const Value& v, std::string& out) {
  const auto* s = v.as_string();
  if (s == nullptr) return invalid_type(v, "a string");
  out = *s;
  return {};
}

Result read(const Value& v, std::uint32_t& out) {
  if (const auto* u = v.as_uint()) {
    if (*u > std::numeric_limits<std::uint32_t>::max()) {
      return std::unexpected("invalid value: integer `" + std::to_string(*u) + "`, expected u32");
    }
    out = static_cast<std::uint32_t>(*u);
    return {};
  }
  if (const auto* i = std::get_if<std::int64_t>(&v.data)) {
    return std::unexpected("invalid value: integer `" + std::to_string(*i) + "`, expected u32");
  }
  return invalid_type(v, "u32");
}

Result read(const Value& v, bool& out) {
  const auto* b = v.as_bool();
  if (b == nullptr) return invalid_type(v, "a boolean");
  out = *b;
  return {};
}

// A key given twice keeps the later value.
Result read(const Value& v, std::map<std::string, std::string>& out) {
  const auto* members = v.as_object();
  if (members == nullptr) return invalid_type(v, "a map");
  out.clear();
  for (const auto& m : *members) {
    std::string text;
    if (auto r = read(m.value, text); !r) return r;
    out.insert_or_assign(m.key, std::move(text));
  }
  return {};
}

// ---- record readers --------------------------------------------------------------------------------------------

template <class R>
struct FieldSpec {
  std::string_view key;
  bool required;
  std::string_view alias;
  Result (*read)(const Value&, R&);
};

template <class>
struct MemberOf;
template <class R, class T>
struct MemberOf<T R::*> {
  using Record = R;
};

template <auto Member>
Result read_member(const Value& v, typename MemberOf<decltype(Member)>::Record& record) {
  return read(v, record.*Member);
}

enum class Need { required, defaulted };

template <auto Member>
constexpr FieldSpec<typename MemberOf<decltype(Member)>::Record> field(std::string_view key,
                                                                       Need need = Need::defaulted,
                                                                       std::string_view alias = {}) {
  return {key, need == Need::required, alias, &read_member<Member>};
}

// A record from an object (keys matched exactly, unknown keys skipped) or from an array of its field values
// in declaration order. Fields not given keep the record's defaults.
template <class R, std::size_t N>
Result read_record(const Value& v, std::string_view name, const std::array<FieldSpec<R>, N>& fields, R& out) {
  out = R{};
  if (const auto* members = v.as_object()) {
    std::array<bool, N> seen{};
    for (const auto& m : *members) {
      for (std::size_t i = 0; i < N; ++i) {
        if (m.key != fields[i].key && (fields[i].alias.empty() || m.key != fields[i].alias)) continue;
        if (seen[i]) return std::unexpected("duplicate field `" + std::string(fields[i].key) + "`");
        seen[i] = true;
        if (auto r = fields[i].read(m.value, out); !r) return r;
        break;
      }
    }
    for (std::size_t i = 0; i < N; ++i) {
      if (fields[i].required && !seen[i]) {
        return std::unexpected("missing field `" + std::string(fields[i].key) + "`");
      }
    }
    return {};
  }
  if (const auto* items = v.as_array()) {
    const std::size_t given = std::min(items->size(), N);
    for (std::size_t i = 0; i < given; ++i) {
      if (auto r = fields[i].read((*items)[i], out); !r) return r;
    }
    for (std::size_t i = given; i < N; ++i) {
      if (fields[i].required) {
        return std::unexpected("invalid length " + std::to_string(items->size()) + ", expected struct " +
                               std::string(name) + " with " + std::to_string(N) + " elements");
      }
    }
    if (items->size() > N) {
      return std::unexpected("invalid length " + std::to_string(items->size()) + ", expected fewer elements in array");
    }
    return {};
  }
  return invalid_type(v, "struct " + std::string(name));
}

constexpr auto kThemeColorsFields = std::array{
    field<&ThemeColors::bg_primary>("bg_primary", Need::required),
    field<&ThemeColors::bg_secondary>("bg_secondary", Need::required),
    field<&ThemeColors::bg_card>("bg_card", Need::required),
    field<&ThemeColors::text_primary>("text_primary", Need::required),
    field<&ThemeColors::text_secondary>("text_secondary", Need::required),
    field<&ThemeColors::accent>("accent", Need::required),
    field<&ThemeColors::accent_hover>("accent_hover", Need::required),
    field<&ThemeColors::border>("border", Need::required),
};

constexpr auto kSavedThemeFields = std::array{
    field<&SavedTheme::id>("id", Need::required),
    field<&SavedTheme::name>("name", Need::required),
    field<&SavedTheme::colors>("colors", Need::required),
    field<&SavedTheme::glass>("glass"),
};

constexpr auto kOverlayShortcutsFields = std::array{
    field<&OverlayShortcuts::pin_toggle>("pin_toggle"),
    field<&OverlayShortcuts::page_picker>("page_picker"),
    field<&OverlayShortcuts::screenshot>("screenshot"),
    field<&OverlayShortcuts::open_settings>("open_settings"),
    field<&OverlayShortcuts::search>("search"),
};

constexpr auto kClipboardConfigFields = std::array{
    field<&ClipboardConfig::buffer_size>("buffer_size"),
    field<&ClipboardConfig::include_text>("include_text"),
    field<&ClipboardConfig::include_images>("include_images"),
};

constexpr auto kSnippetFields = std::array{
    field<&Snippet::id>("id", Need::required),
    field<&Snippet::name>("name", Need::required),
    field<&Snippet::content>("content", Need::required, "command"),
    field<&Snippet::description>("description"),
    field<&Snippet::content_type>("content_type"),
    field<&Snippet::size>("size"),
    field<&Snippet::col>("col"),
    field<&Snippet::row>("row"),
    field<&Snippet::col_span>("col_span"),
    field<&Snippet::row_span>("row_span"),
    field<&Snippet::imported>("imported"),
};

constexpr auto kPageFields = std::array{
    field<&Page::id>("id", Need::required),
    field<&Page::name>("name", Need::required),
    field<&Page::cell_budget>("cell_budget"),
    field<&Page::snippets>("snippets", Need::required, "commands"),
    field<&Page::color>("color"),
    field<&Page::emoji>("emoji"),
    field<&Page::kind>("kind"),
    field<&Page::clipboard_config>("clipboard_config"),
};

constexpr auto kAppConfigFields = std::array{
    field<&AppConfig::hotkey>("hotkey", Need::required),
    field<&AppConfig::pages>("pages", Need::required),
    field<&AppConfig::theme>("theme"),
    field<&AppConfig::custom_theme>("custom_theme"),
    field<&AppConfig::saved_themes>("saved_themes"),
    field<&AppConfig::page_hotkeys>("page_hotkeys"),
    field<&AppConfig::pin_enabled>("pin_enabled"),
    field<&AppConfig::overlay_shortcuts>("overlay_shortcuts"),
    field<&AppConfig::added_library_pages>("added_library_pages", Need::defaulted, "added_packs"),
    field<&AppConfig::onboarding_completed>("onboarding_completed"),
    field<&AppConfig::analytics_enabled>("analytics_enabled"),
    field<&AppConfig::install_id>("install_id"),
    field<&AppConfig::install_date>("install_date"),
    field<&AppConfig::last_ping_date>("last_ping_date"),
    field<&AppConfig::personas_selected>("personas_selected"),
    field<&AppConfig::usage_tracking_enabled>("usage_tracking_enabled"),
};

Result read(const Value& v, ThemeColors& out) { return read_record(v, "ThemeColors", kThemeColorsFields, out); }
Result read(const Value& v, SavedTheme& out) { return read_record(v, "SavedTheme", kSavedThemeFields, out); }
Result read(const Value& v, OverlayShortcuts& out) {
  return read_record(v, "OverlayShortcuts", kOverlayShortcutsFields, out);
}
Result read(const Value& v, ClipboardConfig& out) {
  return read_record(v, "ClipboardConfig", kClipboardConfigFields, out);
}
Result read(const Value& v, Snippet& out) { return read_record(v, "Snippet", kSnippetFields, out); }
Result read(const Value& v, Page& out) { return read_record(v, "Page", kPageFields, out); }
Result read(const Value& v, AppConfig& out) { return read_record(v, "AppConfig", kAppConfigFields, out); }

std::expected<AppConfig, std::string> read_app_config(const Value& v) {
  AppConfig config;
  if (auto r = read(v, config); !r) return std::unexpected(r.error());
  return config;
}

// ---- writers ---------------------------------------------------------------------------------------------------

void write(json::Writer& w, const std::string& s) { w.string(s); }
void write(json::Writer& w, std::uint32_t u) { w.number(static_cast<std::uint64_t>(u)); }
void write(json::Writer& w, bool b) { w.boolean(b); }
void write(json::Writer& w, const ThemeColors& r);
void write(json::Writer& w, const SavedTheme& r);
void write(json::Writer& w, const OverlayShortcuts& r);
void write(json::Writer& w, const ClipboardConfig& r);
void write(json::Writer& w, const Snippet& r);
void write(json::Writer& w, const Page& r);
void write(json::Writer& w, const AppConfig& r);
void write(json::Writer& w, const std::map<std::string, std::string>& entries);
template <class T>
void write(json::Writer& w, const std::vector<T>& items);

template <class T>
void write(json::Writer& w, const std::optional<T>& v) {
  if (v) {
    write(w, *v);
  } else {
    w.null();
  }
}

template <class T>
void write(json::Writer& w, const std::vector<T>& items) {
  w.begin_array();
  for (const auto& item : items) write(w, item);
  w.end_array();
}

void write(json::Writer& w, const std::map<std::string, std::string>& entries) {
  w.begin_object();
  for (const auto& [k, v] : entries) {
    w.key(k);
    w.string(v);
  }
  w.end_object();
}

template <class T>
void member(json::Writer& w, std::string_view key, const T& value) {
  w.key(key);
  write(w, value);
}

// Fields that are left out altogether when they hold no value.
template <class T>
void member_if_set(json::Writer& w, std::string_view key, const std::optional<T>& value) {
  if (value) member(w, key, *value);
}

void write(json::Writer& w, const ThemeColors& r) {
  w.begin_object();
  member(w, "bg_primary", r.bg_primary);
  member(w, "bg_secondary", r.bg_secondary);
  member(w, "bg_card", r.bg_card);
  member(w, "text_primary", r.text_primary);
  member(w, "text_secondary", r.text_secondary);
  member(w, "accent", r.accent);
  member(w, "accent_hover", r.accent_hover);
  member(w, "border", r.border);
  w.end_object();
}

void write(json::Writer& w, const SavedTheme& r) {
  w.begin_object();
  member(w, "id", r.id);
  member(w, "name", r.name);
  member(w, "colors", r.colors);
  member(w, "glass", r.glass);
  w.end_object();
}

void write(json::Writer& w, const OverlayShortcuts& r) {
  w.begin_object();
  member(w, "pin_toggle", r.pin_toggle);
  member(w, "page_picker", r.page_picker);
  member(w, "screenshot", r.screenshot);
  member(w, "open_settings", r.open_settings);
  member(w, "search", r.search);
  w.end_object();
}

void write(json::Writer& w, const ClipboardConfig& r) {
  w.begin_object();
  member(w, "buffer_size", r.buffer_size);
  member(w, "include_text", r.include_text);
  member(w, "include_images", r.include_images);
  w.end_object();
}

void write(json::Writer& w, const Snippet& r) {
  w.begin_object();
  member(w, "id", r.id);
  member(w, "name", r.name);
  member(w, "content", r.content);
  member(w, "description", r.description);
  member(w, "content_type", r.content_type);
  member_if_set(w, "size", r.size);
  member(w, "col", r.col);
  member(w, "row", r.row);
  member(w, "col_span", r.col_span);
  member(w, "row_span", r.row_span);
  member_if_set(w, "imported", r.imported);
  w.end_object();
}

void write(json::Writer& w, const Page& r) {
  w.begin_object();
  member(w, "id", r.id);
  member(w, "name", r.name);
  member(w, "cell_budget", r.cell_budget);
  member(w, "snippets", r.snippets);
  member_if_set(w, "color", r.color);
  member_if_set(w, "emoji", r.emoji);
  member_if_set(w, "kind", r.kind);
  member_if_set(w, "clipboard_config", r.clipboard_config);
  w.end_object();
}

void write(json::Writer& w, const AppConfig& r) {
  w.begin_object();
  member(w, "hotkey", r.hotkey);
  member(w, "pages", r.pages);
  member(w, "theme", r.theme);
  member(w, "custom_theme", r.custom_theme);
  member(w, "saved_themes", r.saved_themes);
  member(w, "page_hotkeys", r.page_hotkeys);
  member(w, "pin_enabled", r.pin_enabled);
  member(w, "overlay_shortcuts", r.overlay_shortcuts);
  member(w, "added_library_pages", r.added_library_pages);
  member(w, "onboarding_completed", r.onboarding_completed);
  member(w, "analytics_enabled", r.analytics_enabled);
  member(w, "install_id", r.install_id);
  member(w, "install_date", r.install_date);
  member(w, "last_ping_date", r.last_ping_date);
  member(w, "personas_selected", r.personas_selected);
  member(w, "usage_tracking_enabled", r.usage_tracking_enabled);
  w.end_object();
}

// About the length of a configuration's text: its snippets' texts are nearly all of a large one, and an eighth
// more allows for escapes. Reserved at once, a 40 MB text is not copied again and again as it grows.
std::size_t text_size_hint(const AppConfig& r, bool indented) {
  constexpr std::size_t kPerRecord = 256;  // keys, numbers and (indented) the layout
  std::size_t n = kPerRecord;
  for (const Page& p : r.pages) {
    n += kPerRecord + p.id.size() + p.name.size();
    for (const Snippet& s : p.snippets)
      n += (indented ? 2 : 1) * kPerRecord + s.id.size() + s.name.size() + s.content.size() + s.description.size();
  }
  return n + n / 8;
}

template <class R>
std::string to_json(const R& r, bool indented) {
  json::Writer w(indented);
  if constexpr (std::is_same_v<R, AppConfig>) w.reserve(text_size_hint(r, indented));
  write(w, r);
  return w.take();
}

}  // namespace

void write_json(json::Writer& w, const AppConfig& r) { write(w, r); }
void write_json(json::Writer& w, const Page& r) { write(w, r); }

std::string to_compact_json(const AppConfig& r) { return to_json(r, false); }
std::string to_compact_json(const Page& r) { return to_json(r, false); }
std::string to_compact_json(const Snippet& r) { return to_json(r, false); }
std::string to_compact_json(const ThemeColors& r) { return to_json(r, false); }
std::string to_compact_json(const SavedTheme& r) { return to_json(r, false); }
std::string to_compact_json(const OverlayShortcuts& r) { return to_json(r, false); }
std::string to_compact_json(const ClipboardConfig& r) { return to_json(r, false); }
std::string to_indented_json(const AppConfig& r) { return to_json(r, true); }

void write_indented_json(const AppConfig& r, const std::function<void(std::string_view)>& sink) {
  // Pieces this size are few for a large configuration, and the one buffer stays warm from one to the next.
  constexpr std::size_t kPiece = 1 << 20;
  json::Writer w(true);
  w.stream_to(sink, kPiece);
  write(w, r);
  w.finish();
}
std::string to_indented_json(const Page& r) { return to_json(r, true); }
std::string to_indented_json(const Snippet& r) { return to_json(r, true); }
std::string to_indented_json(const ThemeColors& r) { return to_json(r, true); }
std::string to_indented_json(const SavedTheme& r) { return to_json(r, true); }
std::string to_indented_json(const OverlayShortcuts& r) { return to_json(r, true); }
std::string to_indented_json(const ClipboardConfig& r) { return to_json(r, true); }

std::expected<AppConfig, std::string> parse_config_text(std::string_view text) {
  auto value = json::parse(text, {.keys = json::Keys::as_written});
  if (!value) return std::unexpected(value.error());
  return read_app_config(*value);
}

std::expected<AppConfig, std::string> read_config_value(const json::Value& value) { return read_app_config(value); }

}  // namespace kestrova
