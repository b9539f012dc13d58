// Big records crossing the bridge once: found in a configuration's text, named both ways, dropped in step.
#include "lib/held_records.hpp"

#include <gtest/gtest.h>

#include <map>
#include <regex>

#include "lib/config.hpp"
#include "lib/json.hpp"

namespace kestrova {
namespace {

std::string record(const std::string& id, char fill, std::size_t length = kHeldRecordBytes) {
  return R"({"id":")" + id + R"(","content":")" + std::string(length, fill) + R"(","col":null,"row_span":1})";
}

std::shared_ptr<const std::string> message(std::string text) {
  return std::make_shared<const std::string>(std::move(text));
}

// The page's side, on texts: keeps what "add" brings, lets go of "drop", and puts the value back together.
struct PageSide {
  std::map<std::string, std::string> texts;

  std::string put_back(const HeldPayload& p) {
    auto held = json::parse(p.held());
    EXPECT_TRUE(held.has_value());
    // The added records as the core wrote them, in order.
    const BigRecords added = find_big_records(p.held());
    const json::Object& add = *held->find("add")->as_object();
    EXPECT_EQ(added.records.size(), add.size());
    for (std::size_t i = 0; i < add.size() && i < added.records.size(); ++i) texts[add[i].key] = *added.records[i].text;
    std::string whole;
    const std::regex named(R"re(\{"\\u0002":"(c\d+)"\})re");
    std::size_t at = 0;
    for (std::sregex_iterator it(p.value.begin(), p.value.end(), named), end; it != end; ++it) {
      whole.append(p.value, at, it->position() - at);
      EXPECT_TRUE(texts.contains((*it)[1])) << (*it)[1];
      whole.append(texts[(*it)[1]]);
      at = it->position() + it->length();
    }
    whole.append(p.value, at);
    for (const json::Value& id : *held->find("drop")->as_array()) texts.erase(*id.as_string());
    return whole;
  }

  static std::vector<std::string> ids(const HeldPayload& p, const char* which) {
    std::vector<std::string> out;
    auto held = json::parse(p.held());
    if (const json::Object* add = held->find(which)->as_object())
      for (const json::Member& m : *add) out.push_back(m.key);
    if (const json::Array* drop = held->find(which)->as_array())
      for (const json::Value& v : *drop) out.push_back(*v.as_string());
    return out;
  }
};

std::string config_with(const std::vector<std::string>& snippets) {
  std::string s = R"({"hotkey":"Ctrl+Space","pages":[{"id":"p","snippets":[)";
  for (std::size_t i = 0; i < snippets.size(); ++i) s.append(i > 0 ? "," : "").append(snippets[i]);
  return s + R"(]}],"theme":"nord"})";
}

TEST(HeldRecords, BigRecordsAreTheLongObjectsOfPlainValues) {
  const std::string big = record("a", 'x');
  const std::string nested = R"({"outer":)" + big + "}";
  const std::string odd = R"({"a":"{[\"}\\","b":")" + std::string(kHeldRecordBytes, '{') + R"(\\"})";
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> found;
  };
  const std::vector<Case> cases = {
      {"a record at the top", big, {big}},
      {"records in a list", "[" + big + "," + record("b", 'y') + "]", {big, record("b", 'y')}},
      {"the record inside, not the one around it", nested, {big}},
      {"a short record", R"([{"id":"s"}])", {}},
      {"a long list of plain values", "[\"" + std::string(kHeldRecordBytes, 'z') + "\"]", {}},
      {"a record with a list in it", R"({"a":[1],"b":")" + std::string(kHeldRecordBytes, 'z') + "\"}", {}},
      {"braces, quotes and backslashes in its strings", odd, {odd}},
  };
  for (const Case& c : cases) {
    const BigRecords found = find_big_records(c.text);
    std::vector<std::string> texts;
    for (const BigRecords::Record& r : found.records) {
      EXPECT_EQ(c.text.substr(r.begin, r.end - r.begin), *r.text) << c.what;
      texts.push_back(*r.text);
    }
    EXPECT_EQ(texts, c.found) << c.what;
  }
  // Equal texts are one text while it is held, so windows match them by address.
  const BigRecords first = find_big_records(config_with({big}));
  const BigRecords second = find_big_records("[" + big + "]");
  EXPECT_EQ(first.records.at(0).text, second.records.at(0).text);
}

TEST(HeldRecords, EachConfigurationIsPutBackAsItWasAndEachRecordSentOnce) {
  HeldRecords window;
  PageSide page;
  const std::string a = record("a", 'a');
  const std::string b = record("b", 'b');
  const std::string c = record("c", 'c');
  const std::vector<std::vector<std::string>> configs = {
      {a, b, R"({"id":"small"})"}, {a, b}, {b}, {b, c}, {c}, {}, {a}};
  std::vector<std::vector<std::string>> added;
  std::vector<std::vector<std::string>> dropped;
  for (const auto& snippets : configs) {
    const std::string text = config_with(snippets);
    const HeldPayload sent = window.send(find_big_records(text));
    added.push_back(PageSide::ids(sent, "add"));
    dropped.push_back(PageSide::ids(sent, "drop"));
    EXPECT_EQ(page.put_back(sent), text);
    EXPECT_LT(sent.value.size(), 1024u);
  }
  using Ids = std::vector<std::vector<std::string>>;
  EXPECT_EQ(added, (Ids{{"c1", "c2"}, {}, {}, {"c3"}, {}, {}, {"c4"}}));
  // Left out of two configurations in a row.
  EXPECT_EQ(dropped, (Ids{{}, {}, {}, {"c1"}, {}, {"c2"}, {"c3"}}));
}

TEST(HeldRecords, ACallNamingRecordsIsPutTogetherWhole) {
  HeldRecords window;
  const std::string a = record("a", 'a');
  const std::string b = record("b", 'b');
  ASSERT_TRUE(window.hold(message("\x02p1 " + a)).has_value());
  // A record of the core's that the page was sent.
  const HeldPayload sent = window.send(find_big_records(config_with({b})));
  ASSERT_EQ(PageSide::ids(sent, "add"), std::vector<std::string>{"c1"});

  const std::string call =
      R"({"cmd":"save_config_cmd","args":{"config":)" + config_with({"\x02p1\x03", "\x02" "c1\x03"}) + "}}";
  auto resolved = window.resolve(message("\x03" + call));
  ASSERT_TRUE(resolved.has_value()) << resolved.error();
  const std::string whole = R"({"cmd":"save_config_cmd","args":{"config":)" + config_with({a, b}) + "}}";
  EXPECT_EQ(resolved->size(), whole.size());
  std::string scratch;
  EXPECT_EQ(resolved->text(scratch), whole);
  EXPECT_EQ(window.bytes(), a.size() + b.size());
}

TEST(HeldRecords, RecordsThePageMayNotNameOrGiveAreRefusedWithTheirReason) {
  HeldRecords window;
  ASSERT_TRUE(window.hold(message("\x02p1 {}")).has_value());
  struct Case {
    const char* what;
    std::string hold;  // or, when empty, the call
    std::string call;
    std::string failure;
  };
  const std::string not_held = "invalid IPC message: the call names a record the core does not hold (";
  const std::string bad_id = "invalid IPC message: a record to hold needs a new id of the page's (p1, p2, ...)";
  const std::vector<Case> cases = {
      {"an id given twice", "\x02p1 {}", "", bad_id},
      {"an id of the core's", "\x02" "c1 {}", "", bad_id},
      {"no text after the id", "\x02p2", "", bad_id},
      {"an id that is not a number", "\x02px {}", "", bad_id},
      {"a record never given", "", "\x03[\x02p7\x03]", not_held + "p7)"},
      {"a record's name not closed", "", "\x03[\x02p1]", "invalid IPC message: a record's name is not closed"},
  };
  for (const Case& c : cases) {
    if (!c.hold.empty()) {
      auto held = window.hold(message(c.hold));
      ASSERT_FALSE(held.has_value()) << c.what;
      EXPECT_EQ(held.error(), c.failure) << c.what;
    } else {
      auto resolved = window.resolve(message(c.call));
      ASSERT_FALSE(resolved.has_value()) << c.what;
      EXPECT_EQ(resolved.error(), c.failure) << c.what;
    }
  }
  EXPECT_EQ(window.count(), 1u);
}

TEST(HeldRecords, ADroppedRecordIsTakenUntilThePageLetsGoAndANewDocumentHoldsNothing) {
  HeldRecords window;
  const std::string a = record("a", 'a');
  ASSERT_TRUE(window.hold(message("\x02p1 " + a)).has_value());
  ASSERT_TRUE(window.resolve(message("\x03[\x02p1\x03]")).has_value());
  // Unused by this configuration and the next: dropped with the second.
  EXPECT_EQ(PageSide::ids(window.send(find_big_records(config_with({}))), "drop"), std::vector<std::string>{});
  EXPECT_EQ(PageSide::ids(window.send(find_big_records(config_with({}))), "drop"), std::vector<std::string>{"p1"});
  // A call that left before the page heard of it still names it.
  auto late = window.resolve(message("\x03[\x02p1\x03]"));
  ASSERT_TRUE(late.has_value());
  std::string scratch;
  EXPECT_EQ(late->text(scratch), "[" + a + "]");
  // Letting go of what was not dropped changes nothing.
  ASSERT_TRUE(window.hold(message("\x02p3 {}")).has_value());
  window.let_go("\x04p1 p3 p9");
  EXPECT_EQ(window.count(), 1u);
  EXPECT_EQ(window.bytes(), 2u);
  EXPECT_FALSE(window.resolve(message("\x03[\x02p1\x03]")).has_value());
  EXPECT_TRUE(window.resolve(message("\x03[\x02p3\x03]")).has_value());

  // Held again, then a new document.
  ASSERT_TRUE(window.hold(message("\x02p2 " + a)).has_value());
  const HeldPayload before = window.send(find_big_records(config_with({record("b", 'b')})));
  window.clear();
  EXPECT_FALSE(window.resolve(message("\x03[\x02p2\x03]")).has_value());
  const HeldPayload after = window.send(find_big_records(config_with({record("b", 'b')})));
  EXPECT_EQ(PageSide::ids(before, "add"), std::vector<std::string>{"c1"});
  // Sent whole again, under an id never used before.
  EXPECT_EQ(PageSide::ids(after, "add"), std::vector<std::string>{"c2"});
  EXPECT_EQ(PageSide::ids(after, "drop"), std::vector<std::string>{});
}

TEST(HeldRecords, AConfigurationsOwnTextGoesOutAsItCameFromTheWriter) {
  // What the page puts back is the core's compact text of the configuration, to the byte.
  AppConfig config;
  config.hotkey = "Ctrl+Space";
  PageSide page;
  HeldRecords window;
  kestrova::Page p;
  p.id = "p";
  Snippet s;
  s.id = "img";
  s.content = "data:image/png;base64," + std::string(3 * kHeldRecordBytes, 'Q') + "\"\\\n\u00e9";
  Snippet small;
  small.id = "small";
  p.snippets = {s, small};
  config.pages = {p};
  const std::string text = to_compact_json(config);
  EXPECT_EQ(page.put_back(window.send(find_big_records(text))), text);
  EXPECT_EQ(page.put_back(window.send(find_big_records(text))), text);
}

}  // namespace
}  // namespace kestrova
