// The records of "config.json" read and written through one table of fields per record: failure texts, the
// value readers, the value writers, then the records themselves.
#include "lib/config.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>
#include <vector>

#include "lib/pictures.hpp"

namespace kestrova {

namespace {

using json::Value;

// What a reader found wrong, and where: the positions from the outermost value down to the wrong one (each an
// element's in its array or a member's in its object), gathered innermost first as the failure comes back up.
struct Failure {
  // The implicit conversion lets a reader return the plain `std::unexpected<std::string>` that
  // invalid_type() gives where a Result is due; such a failure starts with an empty path.
  Failure(std::string reason) : text(std::move(reason)) {}  // NOLINT: every failure text converts
  std::string text;
  // If "pages" is the second member of the configuration and its third page is a bare string, the
  // vector reader adds 2 and then read_record() adds 1. That leaves {2, 1} here, which
  // parse_config_text() reverses to {1, 2} to walk down from the top.
  std::vector<std::size_t> path_inward_out;
};
using Result = std::expected<void, Failure>;

// The failure of reading the value at `position` of its container, as it reaches the container's reader.
Result inside(Result r, std::size_t position) {
  // A container adds a position only for a value inside it. A failure about the container itself,
  // such as a missing field, gets none from its own reader, so the path ends at the container.
  if (!r) r.error().path_inward_out.push_back(position);
  return r;
}

// ---- failure texts -------------------------------------------------------------------------------------------

std::unexpected<std::string> invalid_type(const Value& v, std::string_view wanted) {
  return std::unexpected("invalid type: " + json::describe_unexpected(v) + ", expected " + std::string(wanted));
}

// ---- value readers ---------------------------------------------------------------------------------------------

Result read(Value& v, std::string& out);
// The overloads are declared ahead of the templates below because an unqualified call in a
// template finds, by ordinary lookup, just what is declared above it, and argument-dependent
// lookup does not look into an unnamed namespace. A new record type needs its line here too.
Result read(Value& v, std::uint32_t& out);
Result read(Value& v, bool& out);
Result read(Value& v, std::map<std::string, std::string>& out);
Result read(Value& v, ThemeColors& out);
Result read(Value& v, SavedTheme& out);
Result read(Value& v, OverlayShortcuts& out);
Result read(Value& v, ClipboardConfig& out);
Result read(Value& v, Snippet& out);
Result read(Value& v, Page& out);
Result read(Value& v, AppConfig& out);
template <class T>
Result read(Value& v, std::optional<T>& out);
template <class T>
Result read(Value& v, std::vector<T>& out);

// A null clears `out`. Anything else is read into a fresh value first, so a failed read leaves
// `out` as it was.
template <class T>
Result read(Value& v, std::optional<T>& out) {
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
Result read(Value& v, std::vector<T>& out) {
  auto* items = std::get_if<json::Array>(&v.data);
  if (items == nullptr) return invalid_type(v, "a sequence");
  // After a failure `out` holds the elements read so far. That does no harm here, as
  // read_app_config() and StartFieldsReader both give up the whole result when a read fails.
  out.clear();
  out.reserve(items->size());
  for (std::size_t i = 0; i < items->size(); ++i) {
    T value{};
    if (auto r = read((*items)[i], value); !r) return inside(std::move(r), i);
    out.push_back(std::move(value));
  }
  return {};
}

// Taken from the tree, which is the reader's: the long texts of a big configuration are not copied.
Result read(Value& v, std::string& out) {
  auto* s = std::get_if<std::string>(&v.data);
  if (s == nullptr) return invalid_type(v, "a string");
  // The string in the tree is left moved-from, so a tree can be read into records just once;
  // read_config_value() works on a copy for this reason.
  out = std::move(*s);
  return {};
}

// 4294967295 is the largest value taken; 4294967296 fails with the "invalid value" text, as does
// an integer held as signed. Other kinds of value fail as an invalid type, so the two messages
// tell a wrong range from a wrong kind.
Result read(Value& v, std::uint32_t& out) {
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

Result read(Value& v, bool& out) {
  const auto* b = v.as_bool();
  if (b == nullptr) return invalid_type(v, "a boolean");
  out = *b;
  return {};
}

// A key given twice keeps the later value.
Result read(Value& v, std::map<std::string, std::string>& out) {
  auto* members = std::get_if<json::Object>(&v.data);
  if (members == nullptr) return invalid_type(v, "a map");
  // Entries already in `out` go first, so the result holds just what the text gives.
  out.clear();
  for (std::size_t i = 0; i < members->size(); ++i) {
    std::string text;
    if (auto r = read((*members)[i].value, text); !r) return inside(std::move(r), i);
    out.insert_or_assign((*members)[i].key, std::move(text));
  }
  return {};
}

// ---- value writers ---------------------------------------------------------------------------------------------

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

// An empty optional becomes null here. Fields marked Unset::left_out do not get this far when
// empty, because write_member() returns before writing their key.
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

// The map iterates in key order, so equal maps give the same text whatever order their entries
// were added in.
void write(json::Writer& w, const std::map<std::string, std::string>& entries) {
  w.begin_object();
  for (const auto& [k, v] : entries) {
    w.key(k);
    w.string(v);
  }
  w.end_object();
}

// ---- records ---------------------------------------------------------------------------------------------------

// One field of a record, for its reader and its writer alike: the writer puts the fields out in table order.
template <class R>
struct FieldSpec {
  // Also the name used in the "duplicate field" and "missing field" texts, even when the text read
  // used the alias.
  std::string_view key;
  bool required;
  // A second name accepted when reading, empty for none. The writer puts out `key` alone, so a
  // snippet read with "command" is written back with "content".
  std::string_view alias;
  // Plain function pointers hide the member's type, so fields of different types can stand in one
  // array for the same record.
  Result (*read)(Value&, R&);
  void (*write)(json::Writer&, std::string_view key, const R&);
};

// Takes the record type out of a pointer to member: for the type of `&Page::name` it gives Page.
// This is how field() works out R without being told.
template <class>
struct MemberOf;
template <class R, class T>
struct MemberOf<T R::*> {
  using Record = R;
};

// One instance per member, with the ordinary signature FieldSpec::read needs. The member's type
// picks the read() overload.
template <auto Member>
Result read_member(Value& v, typename MemberOf<decltype(Member)>::Record& record) {
  return read(v, record.*Member);
}

// How an optional field that holds no value is written: as null, or left out altogether.
enum class Unset { null, left_out };

template <auto Member, Unset unset>
void write_member(json::Writer& w, std::string_view key, const typename MemberOf<decltype(Member)>::Record& record) {
  const auto& value = record.*Member;
  // Tested at compile time, so a member that cannot be tested for emptiness still compiles with
  // Unset::null. The return has to come before the key, or the object would hold a key without a
  // value.
  if constexpr (unset == Unset::left_out) {
    if (!value) return;
  }
  w.key(key);
  write(w, value);
}

enum class Need { required, defaulted };

// Without further arguments the field may be missing when read, has no alias, and is always
// written, as null if it is an empty optional.
template <auto Member, Unset unset = Unset::null>
constexpr FieldSpec<typename MemberOf<decltype(Member)>::Record> field(std::string_view key,
                                                                       Need need = Need::defaulted,
                                                                       std::string_view alias = {}) {
  return {key, need == Need::required, alias, &read_member<Member>, &write_member<Member, unset>};
}

// A record from an object (keys matched exactly, unknown keys skipped) or from an array of its field values
// in declaration order. Fields not given keep the record's defaults.
template <class R, std::size_t N>
Result read_record(Value& v, std::string_view name, const std::array<FieldSpec<R>, N>& fields, R& out) {
  // Starts from the defaults whatever `out` held before, so nothing from an earlier use of the
  // object survives in a field that is not given.
  out = R{};
  if (auto* members = std::get_if<json::Object>(&v.data)) {
    std::array<bool, N> seen{};
    for (std::size_t at = 0; at < members->size(); ++at) {
      json::Member& m = (*members)[at];
      for (std::size_t i = 0; i < N; ++i) {
        // The check for an empty alias matters: without it a member with the empty key "" would
        // match the first field that has no alias.
        if (m.key != fields[i].key && (fields[i].alias.empty() || m.key != fields[i].alias)) continue;
        // `seen` goes by field, not by spelling, so a snippet with both "content" and "command"
        // fails with "duplicate field `content`", placed at the later of the two.
        if (seen[i]) return inside(std::unexpected("duplicate field `" + std::string(fields[i].key) + "`"), at);
        seen[i] = true;
        if (auto r = fields[i].read(m.value, out); !r) return inside(std::move(r), at);
        break;
      }
    }
    // Checked after the members, as they may come in any order. The failure names the first
    // missing field in table order and carries no position of its own, so it points at the whole
    // object.
    for (std::size_t i = 0; i < N; ++i) {
      if (fields[i].required && !seen[i]) {
        return std::unexpected("missing field `" + std::string(fields[i].key) + "`");
      }
    }
    return {};
  }
  if (auto* items = std::get_if<json::Array>(&v.data)) {
    // In the array form a field's place in the table is its index, so reordering a table or
    // inserting into it changes what such arrays mean. For ClipboardConfig, an array of one
    // element sets buffer_size and leaves the other two fields at their defaults.
    const std::size_t given = std::min(items->size(), N);
    for (std::size_t i = 0; i < given; ++i) {
      if (auto r = fields[i].read((*items)[i], out); !r) return inside(std::move(r), i);
    }
    // A short array is accepted if the fields it leaves out are all optional to give. Two elements
    // for a SavedTheme stop at the required `colors`: "invalid length 2, expected struct
    // SavedTheme with 4 elements".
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

// A record as an object of its fields, in table order.
template <class R, std::size_t N>
void write_record(json::Writer& w, const std::array<FieldSpec<R>, N>& fields, const R& r) {
  w.begin_object();
  for (const auto& f : fields) f.write(w, f.key, r);
  w.end_object();
}

// With each colour required, a partial set of colours is refused rather than filled up with
// defaults.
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

// `glass` may be missing from the text read, yet its key is always written, since it keeps the
// default Unset::null.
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

// A snippet's content, or the data address of the picture held in its place, made as it is written.
void write_snippet_content(json::Writer& w, std::string_view key, const Snippet& r) {
  // When a picture is held, `content` is ignored and the value is streamed between begin_string()
  // and end_string(), so the whole data address is never built as a separate string here.
  w.key(key);
  if (!r.picture) {
    w.string(r.content);
    return;
  }
  w.begin_string();
  r.picture.held->write_text([&](std::string_view piece) { w.string_piece(piece); });
  w.end_string();
}

// The "content" entry is spelled out because field() would pair it with write_member(), which
// knows nothing of pictures. Reading fills just `content`: a picture's data address comes back as
// ordinary text, with no picture set.
constexpr auto kSnippetFields = std::array{
    field<&Snippet::id>("id", Need::required),
    field<&Snippet::name>("name", Need::required),
    FieldSpec<Snippet>{"content", true, "command", &read_member<&Snippet::content>, &write_snippet_content},
    field<&Snippet::description>("description"),
    field<&Snippet::content_type>("content_type"),
    field<&Snippet::size, Unset::left_out>("size"),
    field<&Snippet::col>("col"),
    field<&Snippet::row>("row"),
    field<&Snippet::col_span>("col_span"),
    field<&Snippet::row_span>("row_span"),
    field<&Snippet::imported, Unset::left_out>("imported"),
};

// The last four fields leave no key behind when they are empty, unlike `cell_budget`, whose key is
// always written.
constexpr auto kPageFields = std::array{
    field<&Page::id>("id", Need::required),
    field<&Page::name>("name", Need::required),
    field<&Page::cell_budget>("cell_budget"),
    field<&Page::snippets>("snippets", Need::required, "commands"),
    field<&Page::color, Unset::left_out>("color"),
    field<&Page::emoji, Unset::left_out>("emoji"),
    field<&Page::kind, Unset::left_out>("kind"),
    field<&Page::clipboard_config, Unset::left_out>("clipboard_config"),
};

// StartFieldsReader::feed() looks up its wanted members here by `key` and uses the entry found
// without checking, so each name in kWanted must remain the key of an entry in this table.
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

// These definitions stand below the tables they use. The struct name passed along serves only the
// failure texts.
Result read(Value& v, ThemeColors& out) { return read_record(v, "ThemeColors", kThemeColorsFields, out); }
Result read(Value& v, SavedTheme& out) { return read_record(v, "SavedTheme", kSavedThemeFields, out); }
Result read(Value& v, OverlayShortcuts& out) {
  return read_record(v, "OverlayShortcuts", kOverlayShortcutsFields, out);
}
Result read(Value& v, ClipboardConfig& out) {
  return read_record(v, "ClipboardConfig", kClipboardConfigFields, out);
}
Result read(Value& v, Snippet& out) { return read_record(v, "Snippet", kSnippetFields, out); }
Result read(Value& v, Page& out) { return read_record(v, "Page", kPageFields, out); }
Result read(Value& v, AppConfig& out) { return read_record(v, "AppConfig", kAppConfigFields, out); }

void write(json::Writer& w, const ThemeColors& r) { write_record(w, kThemeColorsFields, r); }
void write(json::Writer& w, const SavedTheme& r) { write_record(w, kSavedThemeFields, r); }
void write(json::Writer& w, const OverlayShortcuts& r) { write_record(w, kOverlayShortcutsFields, r); }
void write(json::Writer& w, const ClipboardConfig& r) { write_record(w, kClipboardConfigFields, r); }
void write(json::Writer& w, const Snippet& r) { write_record(w, kSnippetFields, r); }
void write(json::Writer& w, const Page& r) { write_record(w, kPageFields, r); }
void write(json::Writer& w, const AppConfig& r) { write_record(w, kAppConfigFields, r); }

// Uses up `v`: its strings are moved into the configuration. On failure the half-filled
// configuration is dropped and just the failure, with its path, goes back.
std::expected<AppConfig, Failure> read_app_config(Value& v) {
  AppConfig config;
  if (auto r = read(v, config); !r) return std::unexpected(std::move(r.error()));
  return config;
}

// About the length of a configuration's text: its snippets' texts are nearly all of a large one, and an eighth
// more allows for escapes. Reserved at once, a 40 MB text is not copied again and again as it grows.
std::size_t text_size_hint(const AppConfig& r, bool indented) {
  // A compact configuration with one page and one snippet, whose only text is 1000 bytes of
  // content, counts 3 × 256 + 1000 = 1768, plus 1768 / 8 = 221, which gives 1989. It is an
  // estimate and not an upper limit: themes and hotkeys are not counted.
  constexpr std::size_t kPerRecord = 256;  // keys, numbers and (indented) the layout
  std::size_t n = kPerRecord;
  for (const Page& p : r.pages) {
    n += kPerRecord + p.id.size() + p.name.size();
    for (const Snippet& s : p.snippets)
      n += (indented ? 2 : 1) * kPerRecord + s.id.size() + s.name.size() + s.content.size() + s.description.size() +
           (s.picture ? s.picture.held->text_size() : 0);
  }
  return n + n / 8;
}

template <class R>
std::string to_json(const R& r, bool indented) {
  json::Writer w(indented);
  // Decided at compile time, because text_size_hint() takes an AppConfig and would not compile for
  // the other records. Those start without a reservation.
  if constexpr (std::is_same_v<R, AppConfig>) w.reserve(text_size_hint(r, indented));
  write(w, r);
  return w.take();
}

}  // namespace

// Writes into the caller's writer, so the record can become part of a larger text and takes on
// that writer's layout.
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
  // The sink has to be in place before the first write, and finish() has to follow the last one,
  // so that the end of the text reaches the sink as well.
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
  // A syntax failure is passed on as the parser worded it. The position added further down is for
  // well-formed JSON whose values do not fit the records.
  if (!value) return std::unexpected(value.error());
  auto config = read_app_config(*value);
  if (config) return std::move(*config);
  // The text is read anew only now, for where the wrong value stands.
  std::vector<std::size_t> path(config.error().path_inward_out.rbegin(), config.error().path_inward_out.rend());
  // If the path leads to no place in the text, the failure goes out without a position rather than
  // with a wrong one.
  const std::size_t offset = json::offset_of(text, path);
  if (offset == std::string_view::npos) return std::unexpected(std::move(config.error().text));
  return std::unexpected(config.error().text + " " + json::position_text(text, offset));
}

std::expected<AppConfig, std::string> read_config_value(const json::Value& value) {
  // The readers move strings out of the tree they are given, so the caller's const value is copied
  // first. With no text at hand, failures carry no position.
  json::Value taken = value;
  auto config = read_app_config(taken);
  if (!config) return std::unexpected(std::move(config.error().text));
  return std::move(*config);
}

// The values are given by position, so their order must follow that of the members of StartFields.
StartFields start_fields_of(const AppConfig& config) {
  return {config.hotkey, config.page_hotkeys, config.onboarding_completed};
}

// The reverse of start_fields_of(). Everything else in the result has AppConfig's defaults, so it
// does not stand for the whole stored configuration.
AppConfig config_with(const StartFields& fields) {
  AppConfig config;
  config.hotkey = fields.hotkey;
  config.page_hotkeys = fields.page_hotkeys;
  config.onboarding_completed = fields.onboarding_completed;
  return config;
}

// Takes the text in pieces cut at any byte: where it stands (in a string, after a backslash, in a
// literal, how deep) is kept in members between calls. Values of members not in kWanted are
// crossed without being stored or parsed. Once something fails, `failed_` stays set and each later
// call returns false at once.
bool StartFieldsReader::feed(std::string_view piece) {
  // Pieces one at a time: most of a big file is the long strings of its pictures, crossed with memchr.
  std::size_t i = 0;
  // Keeps bytes `from` up to, not including, `to`, and does nothing while not capturing. Going
  // over kMostCaptured is a failure and not a cut, since a shortened value could not be parsed
  // properly. Keys are captured too, so the limit also holds for them.
  auto capture = [&](std::size_t from, std::size_t to) {
    if (!capturing_) return true;
    if (captured_.size() + (to - from) > kMostCaptured) return false;
    captured_.append(piece.substr(from, to - from));
    return true;
  };
  // Called when a top-level member's value is complete. A value that was not captured just moves
  // on to the comma or closing brace; a captured one is parsed and stored in `fields_`.
  auto end_value = [&]() {
    expect_ = Expect::comma_or_end;
    if (!capturing_) return true;
    capturing_ = false;
    for (std::size_t w = 0; w < kWanted.size(); ++w) {
      if (key_ != kWanted[w]) continue;
      // Marks the member as seen and refuses a second one in the same step, as read_record() does
      // with duplicates.
      if (std::exchange(seen_[w], true)) return false;
      auto value = json::parse(captured_, {.keys = json::Keys::as_written});
      if (!value) return false;
      // The same table entry as in a full read converts the value, so both ways apply the same
      // type rules to it.
      const auto spec = std::find_if(kAppConfigFields.begin(), kAppConfigFields.end(),
                                     [&](const auto& f) { return f.key == kWanted[w]; });
      if (!spec->read(*value, fields_)) return false;
    }
    captured_.clear();
    return true;
  };
  while (i < piece.size() && !failed_) {
    if (in_string_) {
      // The byte after a backslash is taken without a look, so an escaped quote does not end the
      // string, even when the backslash was the last byte of the previous piece.
      if (escaped_) {
        escaped_ = false;
        if (!capture(i, i + 1)) return !(failed_ = true);
        ++i;
        continue;
      }
      // Finds the next quote, then looks for a backslash before it. In `ab\"c"` the quote at 3 has
      // a backslash at 2: bytes 0 to 2 are captured, byte 3 is taken as escaped, and the next
      // search finds the real end at 5.
      const void* q = std::memchr(piece.data() + i, '"', piece.size() - i);
      const std::size_t quote = q ? static_cast<std::size_t>(static_cast<const char*>(q) - piece.data()) : piece.size();
      const void* b = std::memchr(piece.data() + i, '\\', quote - i);
      if (b != nullptr) {
        const auto slash = static_cast<std::size_t>(static_cast<const char*>(b) - piece.data());
        if (!capture(i, slash + 1)) return !(failed_ = true);
        escaped_ = true;
        i = slash + 1;
        continue;
      }
      // The closing quote is captured as well, so that the captured text is a complete JSON
      // string. Without a quote in this piece the rest is taken and the string goes on in the next
      // one.
      if (!capture(i, quote == piece.size() ? quote : quote + 1)) return !(failed_ = true);
      if (quote == piece.size()) return true;
      in_string_ = false;
      i = quote + 1;
      // A finished string is a key, a whole value (at depth 1), or part of a nested value, where
      // nothing ends yet.
      if (in_key_) {
        in_key_ = false;
        capturing_ = false;
        auto key = json::parse(captured_);
        if (!key || key->as_string() == nullptr) return !(failed_ = true);
        key_ = *key->as_string();
        captured_.clear();
        expect_ = Expect::colon;
      } else if (depth_ == 1 && !end_value()) {
        return !(failed_ = true);
      }
      continue;
    }
    const char c = piece[i];
    const bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r';
    // Numbers, true, false and null have no closing mark of their own; the character after them
    // ends them. In `true}` the brace first ends the value and then, looked at again, closes the
    // object.
    if (in_literal_) {
      if (space || c == ',' || c == '}' || c == ']') {
        in_literal_ = false;
        if (!end_value()) return !(failed_ = true);
        continue;  // the same character again, after the value
      }
      if (!capture(i, i + 1)) return !(failed_ = true);
      ++i;
      continue;
    }
    if (depth_ >= 2) {
      // Inside a member's array or object.
      if (!capture(i, i + 1)) return !(failed_ = true);
      // A quote switches to the string branch above, so brackets inside strings are not counted as
      // nesting.
      ++i;
      if (c == '"') in_string_ = true;
      if (c == '{' || c == '[') ++depth_;
      // `depth_` goes down only on a closing bracket, thanks to the order of the tests. For
      // `[[1]]` it runs 2, 3, 2, 1, and at 1 the member's value is complete.
      if ((c == '}' || c == ']') && --depth_ == 1 && !end_value()) return !(failed_ = true);
      continue;
    }
    ++i;
    if (space) continue;
    switch (expect_) {
      case Expect::object:
        if (c != '{') return !(failed_ = true);
        depth_ = 1;
        expect_ = Expect::first_key;
        break;
      // Both states take nothing but a quote, so an empty object `{}` fails here just like a comma
      // with no member after it.
      case Expect::first_key:
      case Expect::key:
        if (c != '"') return !(failed_ = true);
        // Each key is captured, as it must be compared with kWanted. The opening quote is put in
        // by hand because `i` has already moved past it.
        in_string_ = in_key_ = capturing_ = true;
        captured_ = "\"";
        break;
      case Expect::colon:
        if (c != ':') return !(failed_ = true);
        expect_ = Expect::value;
        break;
      case Expect::value:
        // Decided anew for each member. For an unwanted one `captured_` stays empty, however long
        // its value is.
        capturing_ = std::find(kWanted.begin(), kWanted.end(), key_) != kWanted.end();
        captured_.clear();
        // `i` is already one past `c`, so this keeps the value's first character.
        if (!capture(i - 1, i)) return !(failed_ = true);
        if (c == '"') {
          in_string_ = true;
        } else if (c == '{' || c == '[') {
          // From here the nested branch above takes over until the matching bracket brings the
          // depth back to 1.
          depth_ = 2;
        } else if (c == '}' || c == ']' || c == ',' || c == ':') {
          return !(failed_ = true);
        } else {
          in_literal_ = true;
        }
        break;
      case Expect::comma_or_end:
        if (c == ',') {
          expect_ = Expect::key;
        } else if (c == '}') {
          // The outer object is closed; after this, anything but white space is a failure.
          depth_ = 0;
          expect_ = Expect::nothing;
        } else {
          return !(failed_ = true);
        }
        break;
      case Expect::nothing:
        return !(failed_ = true);
    }
  }
  return !failed_;
}

// To be called once, after the last piece. A text that stops early is caught because `expect_` has
// not reached Expect::nothing. Of the wanted members the first in kWanted must have been given;
// the others may be missing and then keep what `fields_` started with.
std::optional<StartFields> StartFieldsReader::finish() {
  if (in_literal_) {
    in_literal_ = false;
    failed_ = true;  // a text that ends inside a member's value
  }
  if (failed_ || expect_ != Expect::nothing || !seen_[0]) return std::nullopt;
  return start_fields_of(fields_);
}

// The whole text as a single piece. A failure gives nothing, without a reason or a position;
// parse_config_text() is the one that explains what is wrong.
std::optional<StartFields> read_start_fields(std::string_view text) {
  StartFieldsReader reader;
  if (!reader.feed(text)) return std::nullopt;
  return reader.finish();
}

}  // namespace kestrova
