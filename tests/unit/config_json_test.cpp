// The JSON form of the configuration records: both readers, both writers, and the JSON layer under them.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "lib/config.hpp"
#include "lib/json.hpp"

namespace kestrova {
namespace {

// Checks how configuration records are read from JSON and written back. Text reaches the records
// by two routes: parse_config_text takes it directly, while read_value first builds a json::Value
// with sorted keys and hands that to read_config_value, so the order of keys in the input does not
// decide which fault is reported. Tables of bad input go through value_error, which reduces the
// second route to a string. Written text is compared to the byte or read back into records, and
// the last test calls the JSON parser by itself.
std::expected<AppConfig, std::string> read_value(std::string_view text) {
  auto value = json::parse(text, {.keys = json::Keys::sorted});
  // The prefix tells a syntax fault in a test's own JSON from a refusal by read_config_value.
  if (!value) return std::unexpected("unparsable test input: " + value.error());
  return read_config_value(*value);
}

// Success becomes a marker text, so an input that should have been refused shows up as a readable
// mismatch instead of an access to a missing error.
std::string value_error(std::string_view text) {
  auto r = read_value(text);
  return r ? std::string("(read fine)") : r.error();
}

TEST(ConfigReader, MinimalConfigTakesDefaultsAndWritesAllSixteenKeys) {
  auto config = parse_config_text(R"({"hotkey":"Ctrl+Space","pages":[]})");
  // ASSERT rather than EXPECT, here and below: going on would dereference an expected that holds
  // an error.
  ASSERT_TRUE(config) << config.error();
  EXPECT_EQ(config->theme, "kestrova");
  // Unset options at the top level are written as null, so the set of keys does not depend on the
  // input. Pages differ: their unset options are left out.
  EXPECT_EQ(to_compact_json(*config),
            R"({"hotkey":"Ctrl+Space","pages":[],"theme":"kestrova","custom_theme":null,"saved_themes":null,)"
            R"("page_hotkeys":null,"pin_enabled":null,"overlay_shortcuts":null,"added_library_pages":null,)"
            R"("onboarding_completed":null,"analytics_enabled":null,"install_id":null,"install_date":null,)"
            R"("last_ping_date":null,"personas_selected":null,"usage_tracking_enabled":null})");
}

TEST(ConfigReader, AliasesAreReadAndWrittenUnderTheFieldName) {
  // Three aliases are in play: added_packs for added_library_pages, commands for snippets and
  // command for content. The input also leaves out cell_budget and the snippet's optional fields,
  // so the defaults are checked on the same records.
  auto config = read_value(
      R"({"hotkey":"K","added_packs":["dev"],"pages":[{"id":"p","name":"P","commands":[)"
      R"({"id":"s","name":"S","command":"ls"}]}]})");
  ASSERT_TRUE(config) << config.error();
  ASSERT_EQ(config->pages.size(), 1u);
  const Page& page = config->pages[0];
  EXPECT_EQ(page.cell_budget, 24u);
  ASSERT_EQ(page.snippets.size(), 1u);
  const Snippet& s = page.snippets[0];
  EXPECT_EQ(s.content, "ls");
  EXPECT_EQ(s.description, "");
  EXPECT_EQ(s.content_type, "text");
  EXPECT_EQ(s.col, std::nullopt);
  EXPECT_EQ(s.col_span, 1u);
  EXPECT_EQ(s.row_span, 1u);
  // Unset options do not share one rule: a snippet's col and row are written as null, while the
  // page's color, emoji, kind and clipboard_config are dropped.
  EXPECT_EQ(to_compact_json(page),
            R"({"id":"p","name":"P","cell_budget":24,"snippets":[{"id":"s","name":"S","content":"ls",)"
            R"("description":"","content_type":"text","col":null,"row":null,"col_span":1,"row_span":1}]})");
  const std::string written = to_compact_json(*config);
  EXPECT_NE(written.find(R"("added_library_pages":["dev"])"), std::string::npos);
  EXPECT_EQ(written.find("added_packs"), std::string::npos);
}

TEST(ConfigReader, TheImportedMarkOfASnippetIsKeptAndOnlyWrittenWhenSet) {
  auto config = read_value(
      R"({"hotkey":"K","pages":[{"id":"p","name":"P","snippets":[)"
      R"({"id":"a","name":"A","content":"/tmp/x.jar","content_type":"file","imported":true},)"
      R"({"id":"b","name":"B","content":"x","imported":null}]}]})");
  ASSERT_TRUE(config) << config.error();
  EXPECT_EQ(config->pages[0].snippets[0].imported, true);
  EXPECT_EQ(config->pages[0].snippets[1].imported, std::nullopt);
  const std::string written = to_compact_json(config->pages[0]);
  EXPECT_NE(written.find(R"("row_span":1,"imported":true})"), std::string::npos) << written;
  // The search starts at the second snippet's id, so the mark written for the first one does not
  // count.
  EXPECT_EQ(written.find("imported", written.find(R"("id":"b")")), std::string::npos) << written;
}

TEST(ConfigReader, NestedRecordsNullVersusEmpty) {
  auto config = read_value(
      R"({"hotkey":"K","overlay_shortcuts":{},"pages":[)"
      R"({"id":"a","name":"A","snippets":[],"clipboard_config":{}},)"
      R"({"id":"b","name":"B","snippets":[],"clipboard_config":[]},)"
      R"({"id":"c","name":"C","snippets":[],"clipboard_config":[48]},)"
      R"({"id":"d","name":"D","snippets":[],"clipboard_config":null}]})");
  ASSERT_TRUE(config) << config.error();
  EXPECT_EQ(config->overlay_shortcuts, OverlayShortcuts{});
  EXPECT_EQ(config->pages[0].clipboard_config, ClipboardConfig{});
  EXPECT_EQ(config->pages[1].clipboard_config, ClipboardConfig{});
  // An array fills the members in order and leaves the rest at their defaults: [48] sets the first
  // and both flags stay true. An empty array or object therefore gives a whole default record,
  // whereas null gives none.
  EXPECT_EQ(config->pages[2].clipboard_config, (ClipboardConfig{48, true, true}));
  EXPECT_EQ(config->pages[3].clipboard_config, std::nullopt);
  EXPECT_EQ(to_compact_json(config->pages[3]), R"({"id":"d","name":"D","cell_budget":24,"snippets":[]})");

  auto absent = read_value(R"({"hotkey":"K","pages":[],"overlay_shortcuts":null})");
  ASSERT_TRUE(absent);
  EXPECT_EQ(absent->overlay_shortcuts, std::nullopt);
}

TEST(ConfigReader, PositionalFormAndUnknownKeys) {
  // A record may be an array of its fields in declared order: id, name, cell_budget, snippets,
  // color for this page. Fields with a default may be missing at the end, so five of the eight
  // elements are enough. Three are not, as the table of failure texts shows, because snippets is
  // the fourth and required.
  auto config = read_value(
      R"({"hotkey":"K","future_option":{"deep":[1,2,{"x":null}]},)"
      R"("pages":[["p","P",12,[["s","S","c"]],"#112233"]]})");
  ASSERT_TRUE(config) << config.error();
  const Page& page = config->pages[0];
  EXPECT_EQ(page.cell_budget, 12u);
  EXPECT_EQ(page.color, "#112233");
  EXPECT_EQ(page.snippets[0].content, "c");
  // An unknown key is skipped with all that is nested in it and is not carried over to the written
  // text.
  EXPECT_EQ(to_compact_json(*config).find("future_option"), std::string::npos);
}

// Each failure text as a window sees it for a broken `config` argument.
TEST(ConfigReader, ValueReaderFailureTexts) {
  struct Case {
    const char* input;
    const char* error;
  };
  // The cell_budget inputs sit just outside the range of u32: -1 is below it and 4294967296 is
  // 2^32, one above the largest value. A floating-point number is refused even when it is whole,
  // so 2.5e1 is reported as 25.0. A default covers an absent key, not a null, as the description
  // case shows. An alias next to its field name counts as a duplicate and is reported under the
  // field name. Six overlay shortcuts are one more than the record has members.
  const Case cases[] = {
      {"null", "invalid type: null, expected struct AppConfig"},
      {R"("x")", R"(invalid type: string "x", expected struct AppConfig)"},
      {"{}", "missing field `hotkey`"},
      {R"({"pages":[]})", "missing field `hotkey`"},
      {R"({"hotkey":"K"})", "missing field `pages`"},
      {R"({"hotkey":1,"pages":[]})", "invalid type: integer `1`, expected a string"},
      {R"({"hotkey":"K","pages":{}})", "invalid type: map, expected a sequence"},
      {R"({"hotkey":"K","pages":[{"id":"p","name":"P","snippets":[],"cell_budget":-1}]})",
       "invalid value: integer `-1`, expected u32"},
      {R"({"hotkey":"K","pages":[{"id":"p","name":"P","snippets":[],"cell_budget":4294967296}]})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"hotkey":"K","pages":[{"id":"p","name":"P","snippets":[],"cell_budget":24.0}]})",
       "invalid type: floating point `24.0`, expected u32"},
      {R"({"hotkey":"K","pages":[{"id":"p","name":"P","snippets":[],"cell_budget":2.5e1}]})",
       "invalid type: floating point `25.0`, expected u32"},
      {R"({"hotkey":"K","pages":[],"pin_enabled":"yes"})", R"(invalid type: string "yes", expected a boolean)"},
      {R"({"hotkey":"K","pages":[],"pin_enabled":[]})", "invalid type: sequence, expected a boolean"},
      {R"({"hotkey":"K","pages":[],"page_hotkeys":[]})", "invalid type: sequence, expected a map"},
      {R"({"hotkey":"K","pages":[],"page_hotkeys":{"p":true}})",
       "invalid type: boolean `true`, expected a string"},
      {R"({"hotkey":"K","pages":[],"custom_theme":{"bg_primary":"#000000"}})", "missing field `bg_secondary`"},
      {R"({"hotkey":"K","pages":[{"id":"p","name":"P","snippets":[{"id":"s","name":"S","content":"c","description":null}]}]})",
       "invalid type: null, expected a string"},
      {R"({"hotkey":"K","pages":[{"id":"p","name":"P","snippets":[],"commands":[]}]})",
       "duplicate field `snippets`"},
      {R"({"hotkey":"K","pages":[{"id":"p","name":"P","snippets":[{"id":"s","name":"S","command":"a","content":"b"}]}]})",
       "duplicate field `content`"},
      {R"({"hotkey":"K","pages":[],"added_packs":[],"added_library_pages":[]})",
       "duplicate field `added_library_pages`"},
      {R"({"hotkey":"K","pages":[["p","P",24]]})", "invalid length 3, expected struct Page with 8 elements"},
      {R"({"hotkey":"K","pages":[],"overlay_shortcuts":["a","b","c","d","e","f"]})",
       "invalid length 6, expected fewer elements in array"},
      {R"({"hotkey":"K","pages":[],"overlay_shortcuts":7})", "invalid type: integer `7`, expected struct OverlayShortcuts"},
      // Keys are visited in byte order: the fault under the smallest key wins, before any missing field.
      {R"({"theme":1,"hotkey":2})", "invalid type: integer `2`, expected a string"},
      {R"({"theme":1})", "invalid type: integer `1`, expected a string"},
  };
  for (const auto& c : cases) EXPECT_EQ(value_error(c.input), c.error) << c.input;
}

TEST(ConfigReader, TextReaderRefusesWhatAFileMustNotHold) {
  // Faults of syntax and of content are refused alike: the last two entries are well-formed JSON
  // with a number for the hotkey and with no pages. The "\x01" is a separate literal joined to the
  // one before it, because a raw string would hold the escape as four plain characters.
  const char* unreadable[] = {
      "",
      "  \n\t ",
      "\xEF\xBB\xBF{\"hotkey\":\"K\",\"pages\":[]}",         // a byte-order mark
      R"({"hotkey":"K","pages":[]} {})",                       // a second value
      R"({"hotkey":"K","pages":[]} // note)",                  // a comment
      R"({"hotkey":"K","pages":[],"theme":"a","theme":"b"})",  // a key twice
      R"({"hotkey":"K","pages":[{"id":"p","name":"P","snippets":[{"id":"s","name":"S","command":"a","content":"b"}]}]})",
      R"({"hotkey":"K","pages":[],})",
      R"({"hotkey":"K","pages":[]})"
      "\x01",
      R"({"hotkey":12,"pages":[]})",
      R"({"hotkey":"K"})",
  };
  for (const char* text : unreadable) EXPECT_FALSE(parse_config_text(text)) << text;

  // Repeated entries inside the hotkey map are no fault: the later one stays.
  auto config = parse_config_text(R"({"hotkey":"K","pages":[],"page_hotkeys":{"p":"A","p":"B"}})");
  ASSERT_TRUE(config) << config.error();
  EXPECT_EQ(config->page_hotkeys->at("p"), "B");

  // Syntax failures name where they are.
  EXPECT_EQ(parse_config_text("{\n  \"hotkey\": tru }").error(), "expected ident at line 2 column 16");
}

TEST(ConfigReader, NestingDepthLimit) {
  // The outer object counts as one level, so depth - 1 arrays go inside it: nested(127) has 126
  // arrays and is the deepest text accepted.
  auto nested = [](int depth) {
    std::string deep(static_cast<std::size_t>(depth - 1), '[');
    deep += std::string(static_cast<std::size_t>(depth - 1), ']');
    return R"({"hotkey":"K","pages":[],"x":)" + deep + "}";
  };
  EXPECT_TRUE(parse_config_text(nested(127)));
  EXPECT_FALSE(parse_config_text(nested(128)));
  // The missing closing brackets alone would make this fail; what matters is that the reader
  // returns an answer instead of using up the stack on 100000 levels.
  EXPECT_FALSE(parse_config_text(std::string(100000, '[')));
}

// The mark of an imported snippet is kept through a save, and a snippet without it is written as before.
TEST(ConfigJson, ImportedMarkRoundTrips) {
  auto config = read_value(
      R"({"hotkey":"K","pages":[{"id":"p","name":"P","snippets":[)"
      R"({"id":"a","name":"A","content":"ls","content_type":"command","imported":true},)"
      R"({"id":"b","name":"B","content":"ls"}]}]})");
  ASSERT_TRUE(config) << config.error();
  EXPECT_EQ(config->pages[0].snippets[0].imported, true);
  EXPECT_EQ(config->pages[0].snippets[1].imported, std::nullopt);
  const std::string written = to_compact_json(config->pages[0]);
  // The closing brace is part of the match, so this also fixes the mark as the snippet's last key.
  EXPECT_NE(written.find(R"("row_span":1,"imported":true})"), std::string::npos);
  EXPECT_EQ(written.find("imported", written.find(R"("id":"b")")), std::string::npos);
}

TEST(ConfigWriter, TextEscapesAndIndentedLayout) {
  AppConfig config;
  config.hotkey = "Ctrl+Space";
  Page page;
  page.id = "p";
  page.name = "Q\"\\/\x7f\b\f\n\r\t\x01\x1f \xF0\x9F\x98\x80";
  page.emoji = "\xE2\x9C\xA8";
  config.pages.push_back(page);
  // Set but empty, which must stay distinct from unset: these come out as {} and [] on one line,
  // not as null.
  config.page_hotkeys = std::map<std::string, std::string>{};
  config.saved_themes = std::vector<SavedTheme>{};
  EXPECT_EQ(to_indented_json(config),
            "{\n"
            "  \"hotkey\": \"Ctrl+Space\",\n"
            "  \"pages\": [\n"
            "    {\n"
            "      \"id\": \"p\",\n"
            "      \"name\": \"Q\\\"\\\\/\x7f\\b\\f\\n\\r\\t\\u0001\\u001f \xF0\x9F\x98\x80\",\n"
            "      \"cell_budget\": 24,\n"
            "      \"snippets\": [],\n"
            "      \"emoji\": \"\xE2\x9C\xA8\"\n"
            "    }\n"
            "  ],\n"
            "  \"theme\": \"kestrova\",\n"
            "  \"custom_theme\": null,\n"
            "  \"saved_themes\": [],\n"
            "  \"page_hotkeys\": {},\n"
            "  \"pin_enabled\": null,\n"
            "  \"overlay_shortcuts\": null,\n"
            "  \"added_library_pages\": null,\n"
            "  \"onboarding_completed\": null,\n"
            "  \"analytics_enabled\": null,\n"
            "  \"install_id\": null,\n"
            "  \"install_date\": null,\n"
            "  \"last_ping_date\": null,\n"
            "  \"personas_selected\": null,\n"
            "  \"usage_tracking_enabled\": null\n"
            "}");
}

// Written in pieces (to a file), the text is the same to the byte, escapes and long strings split anywhere.
TEST(ConfigWriter, TheTextWrittenInPiecesIsTheWholeText) {
  AppConfig config;
  config.hotkey = "Ctrl+Space";
  Page page;
  page.id = "p";
  for (int n = 0; n < 3; ++n) {
    Snippet s;
    s.id = "s" + std::to_string(n);
    // Longer than a piece (1 MiB), with escapes and a character of several bytes on and near its edges.
    for (std::size_t i = 0; s.content.size() < (std::size_t{3} << 19) + static_cast<std::size_t>(n) * 7; ++i)
      s.content += i % 5 == 0 ? "\"\\\n\x01" : "\xE2\x9C\xA8 line ";
    page.snippets.push_back(s);
  }
  config.pages = {page};
  std::string pieces;
  std::size_t count = 0;
  // Each piece is copied during the call, so the test does not rely on a view staying valid after
  // the callback returns.
  write_indented_json(config, [&](std::string_view piece) {
    pieces.append(piece);
    ++count;
  });
  EXPECT_EQ(pieces, to_indented_json(config));
  // Each content is at least 3 << 19 = 1572864 bytes, or 1.5 MiB, so the text exceeds 4.5 MiB and
  // pieces of up to 1 MiB need five calls or more. A count of 1 would mean the whole text was
  // built first.
  EXPECT_GT(count, 3u);
}

// A configuration with every field set survives both writers and both readers unchanged.
TEST(ConfigWriter, FullRoundTrip) {
  AppConfig config;
  config.hotkey = "Ctrl+Shift+K";
  ThemeColors colors{"#000001", "#000002", "#000003", "#000004", "#000005", "#000006", "#000007", "#000008"};
  config.custom_theme = colors;
  config.saved_themes = std::vector<SavedTheme>{{"custom-1", "Mine", colors, true}, {"custom-2", "Other", colors, {}}};
  config.page_hotkeys = std::map<std::string, std::string>{{"page-1", "Ctrl+Shift+1"}, {"page-2", "Alt+F4"}};
  config.pin_enabled = true;
  config.overlay_shortcuts = OverlayShortcuts{"Q", "W", "E", "R", "T"};
  config.added_library_pages = std::vector<std::string>{"git", "docker"};
  config.onboarding_completed = true;
  config.analytics_enabled = false;
  config.install_id = "0f8fad5b-d9cb-469f-a165-70867728950e";
  config.install_date = "2026-01-02";
  config.last_ping_date = "2026-02-03";
  config.personas_selected = std::vector<std::string>{"developer"};
  config.usage_tracking_enabled = false;
  Page page{"page-1", "Dev \xF0\x9F\x92\xBB", 64, {}, "#ff0000", "\xF0\x9F\x9A\x80", "clipboard", ClipboardConfig{64, false, true}};
  page.snippets.push_back({"snp-1", "Name", "line1\nline2 {{x}}", "note", "code", "large", 3, 4, 2, 2, {}, {}});
  page.snippets.push_back({"snp-2", "Other", "", "", "text", {}, {}, {}, 1, 1, {}, {}});
  // The second page leaves its options unset, so pages with and without them go through the same
  // round trip.
  config.pages = {page, Page{"page-2", "Plain", 3, {}, {}, {}, {}, {}}};

  // Two layouts through two readers make four comparisons of the whole record. A field added to
  // the records needs a value other than its default above, or losing it on the way would go
  // unnoticed here.
  for (const std::string& text : {to_compact_json(config), to_indented_json(config)}) {
    auto from_text = parse_config_text(text);
    ASSERT_TRUE(from_text) << from_text.error();
    EXPECT_EQ(*from_text, config);
    auto from_value = read_value(text);
    ASSERT_TRUE(from_value) << from_value.error();
    EXPECT_EQ(*from_value, config);
  }
}

TEST(Json, NumbersAndStrings) {
  struct Case {
    const char* text;
    json::Value value;
  };
  const Case cases[] = {
      {"0", json::Value(std::uint64_t{0})},
      {"-0", json::Value(std::int64_t{0})},
      {"18446744073709551615", json::Value(std::uint64_t{18446744073709551615ull})},
      {"-9223372036854775808", json::Value(std::int64_t{-9223372036854775807LL - 1})},
      {"18446744073709551616", json::Value(18446744073709551616.0)},
      {"1e-400", json::Value(0.0)},
      {"0.001e-9223372036854775807", json::Value(0.0)},  // an exponent at the end of long's range
      {R"("\u00e9\ud83d\ude00\/")", json::Value("\xC3\xA9\xF0\x9F\x98\x80/")},
  };
  for (const auto& c : cases) {
    auto v = json::parse(c.text);
    ASSERT_TRUE(v) << c.text << ": " << v.error();
    EXPECT_EQ(*v, c.value) << c.text;
  }
  // The huge exponent checks the upper end, where the second digit of 11 would push it past the
  // limit. Among the strings are surrogate halves without a partner, a raw control byte, a UTF-8
  // sequence cut short, and a surrogate encoded directly as three bytes.
  for (const char* bad : {"01", "1.", "-", "1e", "1e400", "11e9223372036854775807", "\"\\ud800\"", "\"\\udc00\"", "\"a\x01\"",
                          "\"\xC3\"", "\"\xED\xA0\x80\"", "[1,]", "{\"a\":1,}", "nul", "'a'", "{1:2}"}) {
    EXPECT_FALSE(json::parse(bad)) << bad;
  }
}

}  // namespace
}  // namespace kestrova
