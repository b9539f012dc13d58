// The live refresh scheduler: due rules with an injected clock, outcomes, and the whole refresh with its
// workers and events against a scripted HTTP client.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <thread>

#include "fake_app.hpp"
#include "lib/dispatcher.hpp"
#include "live/live.hpp"

namespace kestrova {
namespace {

using testing::FakeApp;
using testing::FakeHttp;

const std::string kSpecA = R"({"url":"https://a.example/","json_path":"n"})";
const std::string kSpecHourly = R"({"url":"https://a.example/","json_path":"n","interval_min":60})";
const std::string kSpecZero = R"({"url":"https://a.example/","json_path":"n","interval_min":0})";
const std::string kUnreadable = R"({"url":"https://a.example/"})";

LiveValues enabled() {
  LiveValues v;
  v.enabled = true;
  return v;
}

std::vector<std::string> ids(const std::vector<LiveJob>& jobs) {
  std::vector<std::string> out;
  for (const LiveJob& j : jobs) out.push_back(j.snippet_id);
  return out;
}

TEST(LivePlan, NewSnippetsAreDueAndMarkedLoading) {
  LiveValues v = enabled();
  auto jobs = plan_live_refresh(v, {{"a", kSpecA}, {"b", kSpecHourly}}, 1'000'000, 60'000);
  ASSERT_TRUE(jobs);
  EXPECT_EQ(ids(*jobs), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ((*jobs)[1].spec.interval_min, 60u);
  const LiveEntry& a = v.entries.at("a");
  EXPECT_TRUE(a.loading);
  EXPECT_EQ(a.started_at, 1'000'000);
  EXPECT_EQ(a.spec, kSpecA);
  EXPECT_EQ(live_map_json(v.entries), R"({"a":{"value":null,"fetched_at":null,"error":null,"loading":true},)"
                                      R"("b":{"value":null,"fetched_at":null,"error":null,"loading":true}})");
}

TEST(LivePlan, DueRules) {
  struct Case {
    std::string spec;
    std::int64_t age;  // now - started_at
    std::optional<std::int64_t> min_age;
    bool due;
  };
  const Case cases[] = {
      {kSpecA, 299'999, {}, false},      {kSpecA, 300'000, {}, true},
      {kSpecZero, 59'999, {}, false},    {kSpecZero, 60'000, {}, true},
      {kSpecHourly, 3'599'999, {}, false}, {kSpecHourly, 3'600'000, {}, true},
      {kSpecHourly, 60'000, 60'000, true}, {kSpecHourly, 59'999, 60'000, false},
      {kSpecZero, 59'999, 60'000, false}, {kSpecA, -1, {}, false},  // the clock went back
      {R"({"url":"u","json_path":"n","interval_min":4294967295})", 4294967295LL * 60'000 - 1, {}, false},
  };
  for (const Case& c : cases) {
    LiveValues v = enabled();
    LiveEntry& e = v.entries["s"];
    e.spec = c.spec;
    e.started_at = 10'000'000'000;
    e.value = json::Value(1);
    auto jobs = plan_live_refresh(v, {{"s", c.spec}}, e.started_at + c.age, c.min_age);
    ASSERT_TRUE(jobs);
    EXPECT_EQ(jobs->size(), c.due ? 1u : 0u) << c.spec << " age " << c.age;
    // Due or not, the previous value stays on show meanwhile.
    EXPECT_EQ(v.entries.at("s").value, json::Value(1));
  }
}

TEST(LivePlan, ChangedContentResetsAndIsDueAtOnce) {
  LiveValues v = enabled();
  LiveEntry& e = v.entries["s"];
  e.spec = kSpecA;
  e.started_at = 1000;
  e.value = json::Value(5);
  e.fetched_at = 1500;
  e.error = "old";
  const std::string changed = kSpecA + " ";
  auto jobs = plan_live_refresh(v, {{"s", changed}}, 1001, 60'000);
  ASSERT_EQ(jobs->size(), 1u);
  const LiveEntry& after = v.entries.at("s");
  EXPECT_TRUE(after.value.is_null());
  EXPECT_FALSE(after.fetched_at || after.error);
  EXPECT_EQ(after.spec, changed);
  EXPECT_EQ(after.started_at, 1001);
}

TEST(LivePlan, LoadingIsSkippedUnreadableMarkedVanishedDropped) {
  LiveValues v = enabled();
  v.entries["gone"].value = json::Value(1);
  LiveEntry& busy = v.entries["busy"];
  busy.loading = true;
  busy.spec = kSpecA;
  busy.started_at = 5;
  LiveEntry& broken = v.entries["broken"];
  broken.value = json::Value(9);
  broken.fetched_at = 7;
  broken.loading = true;
  auto jobs = plan_live_refresh(v, {{"busy", kSpecHourly}, {"broken", kUnreadable}}, 1'000'000'000, {});
  ASSERT_TRUE(jobs);
  EXPECT_TRUE(jobs->empty());
  EXPECT_FALSE(v.entries.contains("gone"));
  EXPECT_EQ(v.entries.at("busy").spec, kSpecA);  // not even compared while loading
  const LiveEntry& b = v.entries.at("broken");
  EXPECT_EQ(b.error, "This live snippet's settings are incomplete \xE2\x80\x94 edit it in Settings");
  EXPECT_EQ(b.value, json::Value(9));
  EXPECT_EQ(b.fetched_at, 7);
  EXPECT_TRUE(b.loading);
  EXPECT_EQ(b.spec, kUnreadable);
}

TEST(LivePlan, DisabledOnlyDropsVanished) {
  LiveValues v;
  v.entries["gone"];
  v.entries["kept"].value = json::Value(2);
  EXPECT_FALSE(plan_live_refresh(v, {{"kept", kSpecA}, {"new", kSpecA}}, 1, 60'000));
  EXPECT_EQ(v.entries.size(), 1u);
  EXPECT_EQ(v.entries.at("kept").value, json::Value(2));
  EXPECT_FALSE(v.entries.at("kept").loading);
}

TEST(LiveOutcome, StoredOrDropped) {
  LiveValues v;
  v.entries["s"].loading = true;
  store_live_outcome(v, "s", json::Value(3), 100);
  EXPECT_EQ(v.entries.at("s").value, json::Value(3));
  EXPECT_EQ(v.entries.at("s").fetched_at, 100);
  v.entries.at("s").loading = true;
  store_live_outcome(v, "s", std::unexpected(std::string("down")), 200);
  const LiveEntry& e = v.entries.at("s");
  EXPECT_FALSE(e.loading);
  EXPECT_EQ(e.error, "down");
  EXPECT_EQ(e.value, json::Value(3));  // the last success stays beside the failure
  EXPECT_EQ(e.fetched_at, 100);
  store_live_outcome(v, "s", json::Value(4), 300);
  EXPECT_FALSE(v.entries.at("s").error);
  store_live_outcome(v, "other", json::Value(1), 300);
  EXPECT_FALSE(v.entries.contains("other"));
}

AppConfig config_with(std::vector<std::pair<std::string, std::string>> live) {
  AppConfig c;
  Page p;
  p.id = "p";
  for (auto& [id, content] : live) {
    Snippet s;
    s.id = id;
    s.content = content;
    s.content_type = "live";
    p.snippets.push_back(s);
  }
  c.pages.push_back(p);
  return c;
}

// Waits until `count` "live-updated" events were emitted, at most 10 s.
std::vector<std::string> live_events(FakeApp& app, std::size_t count) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    std::vector<std::string> out;
    for (const auto& e : app.emitted())
      if (e.event == "live-updated") out.push_back(e.payload);
    if (out.size() >= count || std::chrono::steady_clock::now() > deadline) return out;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

TEST(LiveRefresh, SwitchOnFetchesAndEmits) {
  FakeApp app(config_with({{"a", kSpecA}, {"b", R"({"url":"https://b.example/","json_path":"x"})"}}));
  app.fake_http.handler = [](const HttpRequest& r) -> std::expected<HttpResponse, std::string> {
    if (r.url == "https://a.example/") return FakeHttp::answer(200, R"({"n":42})");
    return std::unexpected(std::string("refused"));
  };
  refresh_live(app, std::nullopt);  // disabled: nothing
  EXPECT_TRUE(app.emitted().empty());
  set_live_enabled(app, true);
  auto events = live_events(app, 3);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0], R"({"a":{"value":null,"fetched_at":null,"error":null,"loading":true},)"
                       R"("b":{"value":null,"fetched_at":null,"error":null,"loading":true}})");
  auto last = json::parse(get_live_values(*app.states().live));
  ASSERT_TRUE(last);
  EXPECT_EQ(*last->find("a")->find("value"), json::Value(42));
  EXPECT_NE(last->find("a")->find("fetched_at")->as_uint(), nullptr);
  EXPECT_EQ(*last->find("b")->find("error"), json::Value("Can't reach b.example"));
  EXPECT_EQ(*last->find("b")->find("loading"), json::Value(false));

  // On again: nothing new. Off then on: a refresh with the minimum age, which finds nothing due yet, so the
  // windows already hold that map and it is not sent again. Both decide before they return.
  set_live_enabled(app, true);
  EXPECT_EQ(live_events(app, 0).size(), 3u);
  set_live_enabled(app, false);
  set_live_enabled(app, true);
  EXPECT_EQ(live_events(app, 0).size(), 3u);
  EXPECT_EQ(app.fake_http.requests().size(), 2u);
}

TEST(LiveRefresh, KeyedSnippetWithoutStoredKeyFetchesNothing) {
  FakeApp app(config_with({{"k", R"({"url":"https://a.example/","json_path":"n","key_id":"live-1"})"}}));
  set_live_enabled(app, true);
  auto events = live_events(app, 2);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1], R"({"k":{"value":null,"fetched_at":null,)"
                       "\"error\":\"No API key on this PC \u2014 add it in Settings\",\"loading\":false}}");
  EXPECT_TRUE(app.fake_http.requests().empty());

  app.fake_secrets.stored["live-1"] = "sk";
  app.fake_http.handler = [](const HttpRequest&) { return FakeHttp::answer(200, R"({"n":1})"); };
  app.states().live->value.with([](LiveValues& v) { v.entries.at("k").started_at = 0; });
  refresh_live(app, std::nullopt);
  ASSERT_EQ(live_events(app, 4).size(), 4u);
  ASSERT_EQ(app.fake_http.requests().size(), 1u);
  EXPECT_EQ(*testing::header(app.fake_http.requests()[0], "Authorization"), "Bearer sk");
}

TEST(LiveRefresh, AThousandDueAtOnceAllFinish) {
  std::vector<std::pair<std::string, std::string>> many;
  for (int i = 0; i < 1000; ++i) many.emplace_back("s" + std::to_string(i), kSpecA);
  FakeApp app(config_with(many));
  std::atomic<int> running{0}, peak{0};
  app.fake_http.handler = [&](const HttpRequest&) {
    const int now = ++running;
    int seen = peak.load();
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    --running;
    return FakeHttp::answer(200, R"({"n":1})");
  };
  set_live_enabled(app, true);
  EXPECT_EQ(live_events(app, 1001).size(), 1001u);
  EXPECT_LE(peak.load(), 16);  // a bounded pool, not a thread each
  auto map = json::parse(get_live_values(*app.states().live));
  for (const auto& m : *map->as_object()) EXPECT_EQ(*m.value.find("value"), json::Value(1)) << m.key;
}

TEST(LiveCommands, ThroughTheDispatcher) {
  FakeApp app(config_with({}));
  std::vector<Answer> answers;
  auto call = [&](std::string name, std::string body) {
    Call c{std::move(name), *json::parse(body), "main", [&](Answer a) { answers.push_back(std::move(a)); }};
    EXPECT_TRUE(invoke_dispatch(c, app));
  };
  call("get_live_values", "{}");
  call("set_live_enabled", R"({"enabled":true})");
  call("set_live_enabled", R"({})");
  call("set_live_enabled", R"({"enabled":"yes"})");
  ASSERT_EQ(answers.size(), 4u);
  EXPECT_EQ(*answers[0], "{}");
  EXPECT_EQ(*answers[1], "null");
  EXPECT_EQ(answers[2].error(),
            "invalid args `enabled` for command `set_live_enabled`: command set_live_enabled missing required key enabled");
  EXPECT_FALSE(answers[3]);
  EXPECT_TRUE(live_events(app, 0).empty());  // an empty map the overlay already has is not sent again
}

TEST(LiveRefresh, ChangesMadeWhileDisabledAreSentAtTheSwitchOn) {
  FakeApp app(config_with({{"a", kSpecA}}));
  app.fake_http.handler = [](const HttpRequest&) { return FakeHttp::answer(200, R"({"n":1})"); };
  set_live_enabled(app, true);
  ASSERT_EQ(live_events(app, 2).size(), 2u);
  set_live_enabled(app, false);
  app.states().config->config.set(config_with({}));
  refresh_live(app, std::nullopt);  // drops "a", sends nothing while disabled
  EXPECT_EQ(live_events(app, 0).size(), 2u);
  set_live_enabled(app, true);
  EXPECT_EQ(live_events(app, 0).back(), "{}");
  refresh_live(app, 60'000);  // nothing changed since
  EXPECT_EQ(live_events(app, 0).size(), 3u);
}

}  // namespace
}  // namespace kestrova
