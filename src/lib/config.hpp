// The persisted configuration: the records of "config.json" and their JSON form.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/json.hpp"

namespace kestrova {

struct ThemeColors {
  std::string bg_primary;
  std::string bg_secondary;
  std::string bg_card;
  std::string text_primary;
  std::string text_secondary;
  std::string accent;
  std::string accent_hover;
  std::string border;
  friend bool operator==(const ThemeColors&, const ThemeColors&) = default;
};

struct SavedTheme {
  std::string id;
  std::string name;
  ThemeColors colors;
  std::optional<bool> glass;
  friend bool operator==(const SavedTheme&, const SavedTheme&) = default;
};

struct OverlayShortcuts {
  std::string pin_toggle = "P";
  std::string page_picker = "Tab";
  std::string screenshot = "S";
  std::string open_settings = "O";
  std::string search = "/";
  friend bool operator==(const OverlayShortcuts&, const OverlayShortcuts&) = default;
};

struct ClipboardConfig {
  std::uint32_t buffer_size = 24;
  bool include_text = true;
  bool include_images = true;
  friend bool operator==(const ClipboardConfig&, const ClipboardConfig&) = default;
};

class HeldPicture;  // lib/pictures.hpp

// A big picture the core holds once, decoded, for every configuration that has it. Two are equal when they
// stand for the same data address.
struct PictureRef {
  std::shared_ptr<const HeldPicture> held;
  explicit operator bool() const { return held != nullptr; }
  friend bool operator==(const PictureRef& a, const PictureRef& b);
};

struct Snippet {
  std::string id;
  std::string name;
  std::string content;
  std::string description;
  std::string content_type = "text";
  std::optional<std::string> size;
  std::optional<std::uint32_t> col;
  std::optional<std::uint32_t> row;
  std::uint32_t col_span = 1;
  std::uint32_t row_span = 1;
  // Set on a live, command or file snippet that came in an imported page, until the user has confirmed it in
  // its editor: a live one is not fetched meanwhile.
  std::optional<bool> imported;
  // Set in the core's own records (never read from a text): the picture `content` holds, which is then empty.
  // Every text of the record (a save, a page's copy that has it whole) writes it as its data address again.
  PictureRef picture;
  friend bool operator==(const Snippet&, const Snippet&) = default;
};

struct Page {
  std::string id;
  std::string name;
  std::uint32_t cell_budget = 24;
  std::vector<Snippet> snippets;
  std::optional<std::string> color;
  std::optional<std::string> emoji;
  std::optional<std::string> kind;
  std::optional<ClipboardConfig> clipboard_config;
  friend bool operator==(const Page&, const Page&) = default;
};

// The id of the theme used when a configuration names none.
inline constexpr std::string_view kDefaultThemeId = "kestrova";

struct AppConfig {
  std::string hotkey;
  std::vector<Page> pages;
  std::string theme{kDefaultThemeId};
  std::optional<ThemeColors> custom_theme;
  std::optional<std::vector<SavedTheme>> saved_themes;
  // Entries carry no order; a map keeps the written file stable from one save to the next.
  std::optional<std::map<std::string, std::string>> page_hotkeys;
  std::optional<bool> pin_enabled;
  std::optional<OverlayShortcuts> overlay_shortcuts;
  std::optional<std::vector<std::string>> added_library_pages;
  std::optional<bool> onboarding_completed;
  std::optional<bool> analytics_enabled;
  std::optional<std::string> install_id;
  std::optional<std::string> install_date;
  std::optional<std::string> last_ping_date;
  std::optional<std::vector<std::string>> personas_selected;
  std::optional<bool> usage_tracking_enabled;
  friend bool operator==(const AppConfig&, const AppConfig&) = default;
};

// What the tray and the hotkeys need of a configuration: read from a big file's text ahead of the rest.
struct StartFields {
  std::string hotkey;
  std::optional<std::map<std::string, std::string>> page_hotkeys;
  std::optional<bool> onboarding_completed;
  friend bool operator==(const StartFields&, const StartFields&) = default;
};

StartFields start_fields_of(const AppConfig& config);
// A configuration holding the start fields alone, for the code that takes a whole one (the hotkeys').
AppConfig config_with(const StartFields& fields);

// The start fields of "config.json"'s text, read without reading the rest into records: quick across long
// texts. They are what `parse_config_text` gives when it succeeds; nothing when the text is not an object of
// members or a start field is missing, repeated or of the wrong kind. A text given start fields may still fail
// to parse as a whole.
std::optional<StartFields> read_start_fields(std::string_view text);

// The same, for a text given in pieces (a file read a piece at a time into one small buffer): `feed` each in
// turn (false once the text cannot give start fields), then `finish`.
class StartFieldsReader {
 public:
  bool feed(std::string_view piece);
  std::optional<StartFields> finish();

 private:
  static constexpr std::array<std::string_view, 3> kWanted{"hotkey", "page_hotkeys", "onboarding_completed"};
  // A key or a start field's value longer than this is not what a configuration holds.
  static constexpr std::size_t kMostCaptured = 64 * 1024;
  enum class Expect { object, first_key, key, colon, value, comma_or_end, nothing };

  Expect expect_ = Expect::object;
  std::size_t depth_ = 0;  // 1 between the outer braces, more inside a member's value
  bool in_string_ = false;
  bool escaped_ = false;
  bool in_key_ = false;
  bool in_literal_ = false;
  bool capturing_ = false;  // the text of a key or of a start field's value is kept
  bool failed_ = false;
  std::string key_;
  std::string captured_;
  std::array<bool, kWanted.size()> seen_{};
  AppConfig fields_;
};

// Writers, for any of the seven records.
std::string to_compact_json(const AppConfig& r);
std::string to_compact_json(const Page& r);
std::string to_compact_json(const Snippet& r);
std::string to_compact_json(const ThemeColors& r);
std::string to_compact_json(const SavedTheme& r);
std::string to_compact_json(const OverlayShortcuts& r);
std::string to_compact_json(const ClipboardConfig& r);
std::string to_indented_json(const AppConfig& r);
// The same text, handed on in pieces as it is written (to a file), never held whole.
void write_indented_json(const AppConfig& r, const std::function<void(std::string_view)>& sink);
std::string to_indented_json(const Page& r);
std::string to_indented_json(const Snippet& r);
std::string to_indented_json(const ThemeColors& r);
std::string to_indented_json(const SavedTheme& r);
std::string to_indented_json(const OverlayShortcuts& r);
std::string to_indented_json(const ClipboardConfig& r);

// Writes the record into `w` (as a value in the writer's current position), for callers that embed a
// configuration inside a larger answer or payload.
void write_json(json::Writer& w, const AppConfig& r);
void write_json(json::Writer& w, const Page& r);

// Reads "config.json": one JSON text whose value is an AppConfig; a repeated key anywhere is a failure. A
// failure ends with where it is, "at line L column C": where the text stops being JSON, or where the value
// starts that is not what its field takes.
std::expected<AppConfig, std::string> parse_config_text(std::string_view text);

// Reads an already-parsed value (a command argument). Object keys are visited in ascending byte order,
// so parse the argument with json::Keys::sorted. The failure text is the message alone.
std::expected<AppConfig, std::string> read_config_value(const json::Value& value);

}  // namespace kestrova
