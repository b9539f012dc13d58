// Reading live specifications, the live value map, picking values by path and reading text answers.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

#include "live/live_extract.hpp"
#include "live/live_spec.hpp"

namespace kestrova {
namespace {

// Feeds small literal inputs to the readers behind live snippets and compares the results whole.
// The path under test starts with a snippet's JSON spec, goes on to the snippets gathered from
// pages, and ends with one scalar taken from a response, by path for JSON or by reading plain
// text. Wrong input is expected to give an empty result, an error text or the text itself. The
// cases share no state except the process locale, which the last test changes and puts back.
TEST(LiveSpecReader, MinimalSpecTakesTheDefaults) {
  auto spec = parse_live_spec(R"({"url":"https://a.example/x","json_path":"count"})");
  ASSERT_TRUE(spec);
  EXPECT_EQ(spec->url, "https://a.example/x");
  EXPECT_EQ(spec->json_path, "count");
  // Tests presence, not content: a string field set to "" would still count as given and fail
  // here.
  EXPECT_FALSE(spec->method || spec->body || spec->auth_header || spec->auth_query || spec->auth_basic ||
               spec->response || spec->key_id || spec->interval_min);
}

// Unknown keys are skipped with whatever they nest, and may even repeat, as "preset" does. A
// repeated known key is refused in the table below.
TEST(LiveSpecReader, FrontEndKeysAreSkipped) {
  auto bare = parse_live_spec(R"({"url":"https://a/","json_path":"n","key_id":"live-1","interval_min":15})");
  auto full = parse_live_spec(
      R"({"preset":"github","params":{"repo":"a/b","deep":[1,{"x":null}]},"url":"https://a/","json_path":"n",)"
      R"("format":"number","currency":"usd","key_id":"live-1","interval_min":15,"preset":"again"})");
  ASSERT_TRUE(bare && full);
  EXPECT_EQ(*bare, *full);
}

TEST(LiveSpecReader, Table) {
  struct Case {
    const char* text;
    bool readable;
  };
  // Null counts as absent, so it is fine for method but not for the required url. The interval
  // must be a plain integer from 0 to 4294967295, the largest 32-bit unsigned value; 5.0 and 5e0
  // are refused although they are whole. A known key given twice fails even when both values are
  // null. Blanks may follow the object, a second value may not.
  const Case cases[] = {
      {R"({"url":"u","json_path":"p","method":null})", true},
      {R"({"url":null,"json_path":"p"})", false},
      {R"({"json_path":"p"})", false},
      {R"({"url":"u"})", false},
      {R"({"url":"","json_path":""})", true},
      {R"({"url":"u","json_path":"p","interval_min":0})", true},
      {R"({"url":"u","json_path":"p","interval_min":4294967295})", true},
      {R"({"url":"u","json_path":"p","interval_min":4294967296})", false},
      {R"({"url":"u","json_path":"p","interval_min":-1})", false},
      {R"({"url":"u","json_path":"p","interval_min":5.0})", false},
      {R"({"url":"u","json_path":"p","interval_min":5e0})", false},
      {R"({"url":"u","json_path":"p","interval_min":"5"})", false},
      {R"({"url":"u","json_path":"p","interval_min":true})", false},
      {R"({"url":"u","json_path":"p","interval_min":null})", true},
      {R"({"url":"u","json_path":"p","method":5})", false},
      {R"({"url":"u","json_path":"p","auth_header":{}})", false},
      {R"({"url":"u","json_path":"p","response":["text"]})", false},
      {R"({"url":"u","json_path":"p","url":"v"})", false},
      {R"({"url":"u","json_path":"p","key_id":null,"key_id":null})", false},
      {"{\"url\":\"u\",\"json_path\":\"p\"}\n\n \t", true},
      {R"({"url":"u","json_path":"p"}{})", false},
      {R"(["u",null,null,null,null,null,null,null,"p",5])", false},
      {"not json", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_live_spec(c.text).has_value(), c.readable) << c.text;
}

TEST(LiveSpecReader, FieldValues) {
  auto spec = parse_live_spec(
      R"({"url":"u","json_path":"p","response":"TEXT","key_id":"","interval_min":0,"method":"post","body":"{}"})");
  ASSERT_TRUE(spec);
  EXPECT_EQ(spec->response, "TEXT");  // kept as written: only the request decides what it means
  EXPECT_FALSE(spec->key_id);          // an empty key id is no key id
  // Zero is a given interval, unlike a missing one, so it must survive the reading.
  EXPECT_EQ(spec->interval_min, 0u);
  EXPECT_EQ(spec->method, "post");
  EXPECT_EQ(spec->body, "{}");
}

Snippet snippet(std::string id, std::string content, std::string type) {
  Snippet s;
  s.id = std::move(id);
  s.content = std::move(content);
  s.content_type = std::move(type);
  return s;
}

// The type is compared with its case, so "Live" is passed over, and the page's kind plays no part:
// the clipboard page still contributes snippet 4.
TEST(LiveItems, EveryLiveSnippetInOrderWhateverThePageKind) {
  Page a;
  a.snippets = {snippet("1", "c1", "live"), snippet("2", "c2", "Live"), snippet("3", "c3", "text")};
  Page b;
  b.kind = "clipboard";
  b.snippets = {snippet("4", "c4", "live")};
  auto items = collect_live_items({a, b});
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].snippet_id, "1");
  EXPECT_EQ(items[0].content, "c1");
  EXPECT_EQ(items[1].snippet_id, "4");
}

TEST(LiveMap, WireForm) {
  EXPECT_EQ(live_map_json({}), "{}");
  // Only four fields of an entry reach the wire. The spec and started_at are set here to show that
  // they stay out, and unset fields are written as null rather than dropped.
  std::map<std::string, LiveEntry> entries;
  entries["a"].loading = true;
  entries["a"].spec = "kept in the core";
  entries["b"].value = json::Value(3.5);
  entries["b"].fetched_at = 1700000000123;
  entries["b"].error = "x \"y\"";
  entries["b"].started_at = 5;
  EXPECT_EQ(live_map_json(entries),
            R"({"a":{"value":null,"fetched_at":null,"error":null,"loading":true},)"
            R"("b":{"value":3.5,"fetched_at":1700000000123,"error":"x \"y\"","loading":false}})");
}

// Dereferences the parse result unchecked, so it may only be given valid JSON.
json::Value doc(std::string_view text) { return *json::parse(text); }

TEST(JsonPath, PicksScalars) {
  const json::Value v = doc(R"({"count":5,"data":{"ordersCount":{"count":7}},"results":[[1,2],[3]],)"
                            R"("items":[{"name":"first"}],"0":"zero","ok":true,"s":"text",)"
                            R"("runs":[{"conclusion":null,"status":"queued"}]})");
  struct Case {
    const char* path;
    json::Value expected;
  };
  // A number between dots is an index on an array and a name on an object, hence both items.0.name
  // and "0". Brackets allow blanks and a plus sign: results[ 1 ][+0] takes [3], then 3. Empty
  // steps are dropped, so "..s.." is s. After a bar the next path is tried when the one before
  // gives null, and blanks around each path are trimmed.
  const Case cases[] = {
      {"count", 5},
      {"data.ordersCount.count", 7},
      {"results[0][0]", 1},
      {"results[ 1 ][+0]", 3},
      {"items.0.name", "first"},
      {"0", "zero"},
      {"ok", true},
      {"..s..", "text"},
      {"runs[0].conclusion|runs[0].status", "queued"},
      {" runs[0].conclusion  |  runs[0].status ", "queued"},
  };
  for (const Case& c : cases) {
    auto picked = extract_json_path(v, c.path);
    ASSERT_TRUE(picked) << c.path << ": " << picked.error();
    EXPECT_EQ(*picked, c.expected) << c.path;
  }
}

TEST(JsonPath, OnArraysAndScalars) {
  const json::Value arr = doc(R"(["a","b"])");
  EXPECT_EQ(*extract_json_path(arr, "[0]"), json::Value("a"));
  EXPECT_EQ(*extract_json_path(arr, "1"), json::Value("b"));
  EXPECT_FALSE(extract_json_path(arr, " 1"));  // a name read as an index takes no blanks
  EXPECT_EQ(*extract_json_path(json::Value(4.5), ""), json::Value(4.5));
  EXPECT_EQ(*extract_json_path(json::Value("Up"), "."), json::Value("Up"));
  // The part after the bar is an empty path, which picks the whole document, here a scalar.
  EXPECT_EQ(*extract_json_path(json::Value("Up"), "missing|"), json::Value("Up"));
}

TEST(JsonPath, LongPickedTextIsCutWithAMark) {
  const std::string huge(2'000'000, 'x');
  std::string wide;
  // Each character is two bytes, so 81 of them make 162 bytes, and a cut after 80 characters
  // leaves 160.
  for (int i = 0; i < 81; ++i) wide += "\xC3\xA9";
  json::Object o;
  o.push_back({"huge", json::Value(huge)});
  o.push_back({"wide", json::Value(wide)});
  o.push_back({"exact", json::Value(std::string(80, 'y'))});
  const json::Value v{std::move(o)};
  EXPECT_EQ(*extract_json_path(v, "huge"), json::Value(std::string(80, 'x') + "\xE2\x80\xA6"));
  EXPECT_EQ(*extract_json_path(v, "wide"), json::Value(wide.substr(0, 160) + "\xE2\x80\xA6"));  // characters, not bytes
  EXPECT_EQ(*extract_json_path(v, "exact"), json::Value(std::string(80, 'y')));
}

TEST(JsonPath, FailureTexts) {
  const json::Value v = doc(R"({"a":[1,2],"n":null,"o":{},"e":[],"runs":[{}]})");
  struct Case {
    const char* path;
    const char* text;
  };
  // A malformed index reads as a missing field, while a null that was found is called empty. When
  // every alternative fails, the first one's failure is reported: "n|x" complains of n. Without a
  // bar blanks are not trimmed, so " a" is looked up as written.
  const Case cases[] = {
      {"x", "No field \"x\" in the response"},
      {"a[-1]", "No field \"a[-1]\" in the response"},
      {"a[]", "No field \"a[]\" in the response"},
      {"a[x]", "No field \"a[x]\" in the response"},
      {"a[0", "No field \"a[0\" in the response"},
      {"a[0]b", "No field \"a[0]b\" in the response"},
      {"a[2]", "No field \"a[2]\" in the response"},
      {" a", "No field \" a\" in the response"},
      {"n", "\"n\" is empty in the response"},
      {"o", "\"o\" is a group of values \xE2\x80\x94 pick a single one"},
      {"e", "\"e\" is a group of values \xE2\x80\x94 pick a single one"},
      {"", "\"\" is a group of values \xE2\x80\x94 pick a single one"},
      {".", "\".\" is a group of values \xE2\x80\x94 pick a single one"},
      {"runs[0].conclusion | runs[0].status", "No field \"runs[0].conclusion\" in the response"},
      {"n|x", "\"n\" is empty in the response"},
  };
  for (const Case& c : cases) {
    auto picked = extract_json_path(v, c.path);
    ASSERT_FALSE(picked) << c.path;
    EXPECT_EQ(picked.error(), c.text) << c.path;
  }
}

TEST(TextValue, Table) {
  struct Case {
    const char* text;
    json::Value expected;
  };
  const std::string long_text(200, 'x');
  // Commas are dropped wherever they stand, so "1,2,3" is 123, but ",,," has no digit left and
  // stays text. Overflow also stays text, while underflow becomes 0. The 11 in front of
  // e9223372036854775807 matters: as 1.1 it needs an exponent one higher, past the signed 64-bit
  // range. A zero mantissa is 0 whatever the exponent.
  const Case cases[] = {
      {" \n 1,234.50 \r\n", 1234.5},
      {"1,2,3", 123.0},
      {".5", 0.5},
      {"5.", 5.0},
      {"+7", 7.0},
      {"-2e3", -2000.0},
      {"1e-400", 0.0},
      {"12 USD", "12 USD"},
      {"NaN", "NaN"},
      {"inf", "inf"},
      {"1e999", "1e999"},
      // Exponents past any integer type: too large is no number, too small is zero, never wrapped round.
      {"11e9223372036854775807", "11e9223372036854775807"},
      {"11e9223372036854775808", "11e9223372036854775808"},
      {"1e99999999999999999999999", "1e99999999999999999999999"},
      {"-5e+9223372036854775807", "-5e+9223372036854775807"},
      {"1e-9223372036854775808", 0.0},
      {"1e-99999999999999999999999", 0.0},
      {"-0.0001e-9223372036854775807", -0.0},
      {"0.000e99999999999999999999", 0.0},
      {",,,", ",,,"},
      {"0x10", "0x10"},
      {"1_000", "1_000"},
      {"", ""},
      {"\u00A0 word \u3000", "word"},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_text_value(c.text), c.expected) << c.text;
  // Plain text is cut at 80 characters too, but without the ellipsis that a value picked by path
  // gets.
  EXPECT_EQ(parse_text_value(long_text), json::Value(std::string(80, 'x')));
  // 80 characters, not 80 bytes.
  std::string wide;
  for (int i = 0; i < 100; ++i) wide += "\xC3\xA9";
  EXPECT_EQ(*parse_text_value(wide).as_string(), wide.substr(0, 160));
}

// A locale whose decimal separator is a comma: the system's, or one compiled into a scratch folder.
bool use_comma_locale() {
  // A successful setlocale has already switched the whole process, so a caller that gets true must
  // restore the locale.
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"})
    if (std::setlocale(LC_ALL, name) != nullptr) return true;
  const std::string folder = ::testing::TempDir() + "kestrova-locales";
  const std::string make = "mkdir -p '" + folder + "' && localedef -i de_DE -f UTF-8 '" + folder +
                           "/de_DE.UTF-8' >/dev/null 2>&1";
  if (std::system(make.c_str()) != 0) return false;
  // The C library looks for locales in LOCPATH, so it must be set before the next setlocale can
  // find the compiled one.
  setenv("LOCPATH", folder.c_str(), 1);
  return std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
}

TEST(TextValue, IndependentOfTheProcessLocale) {
  // GTK sets the user's locale for the whole process; a comma locale must not change what a number is.
  if (!use_comma_locale()) GTEST_SKIP() << "no comma locale could be had";
  // Proves that the switch took effect; with a point as separator the checks below would pass
  // without testing anything. Under a comma locale strtod would stop at the point and read "3.25"
  // as 3.
  ASSERT_EQ(*std::localeconv()->decimal_point, ',');
  EXPECT_EQ(parse_text_value("1,234.50"), json::Value(1234.5));
  EXPECT_EQ(parse_text_value("3.25"), json::Value(3.25));
  // Later tests in the same process must not inherit the comma.
  std::setlocale(LC_ALL, "C");
}

}  // namespace
}  // namespace kestrova
