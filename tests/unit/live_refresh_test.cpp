// The live refresh scheduler: due rules with an injected clock, outcomes, and the whole refresh with its
// workers and events against a scripted HTTP client.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "app/dispatcher.hpp"
#include "fake_app.hpp"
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

std::vector<std::string> live_maps(FakeApp& app) {
  std::vector<std::string> out;
  for (const auto& e : app.emitted())
    if (e.event == "live-updated") out.push_back(e.payload);
  return out;
}

// Every map sent once the sends asked for so far have been made.
std::vector<std::string> sent(FakeApp& app) {
  app.states().live->broadcaster.flush();
  return live_maps(app);
}

// Waits until `count` maps were sent, at most 10 s.
std::vector<std::string> live_events(FakeApp& app, std::size_t count) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    auto out = live_maps(app);
    if (out.size() >= count || std::chrono::steady_clock::now() > deadline) return out;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Waits, at most 10 s, until nothing is loading and the last map sent is the map as it stands; every map sent.
std::vector<std::string> settled(FakeApp& app) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    const std::string now = get_live_values(*app.states().live);
    auto out = live_maps(app);
    const bool done = !out.empty() && out.back() == now && now.find("\"loading\":true") == std::string::npos;
    if (done || std::chrono::steady_clock::now() > deadline) {
      wait_for_live_fetches(*app.states().live);  // no fetch or send left running into the app's end
      return live_maps(app);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Holds every request until opened.
struct Gate {
  std::mutex mutex;
  std::condition_variable opened;
  bool open = false;
  void wait() {
    std::unique_lock lock(mutex);
    opened.wait(lock, [&] { return open; });
  }
  void release() {
    {
      std::lock_guard lock(mutex);
      open = true;
    }
    opened.notify_all();
  }
};

TEST(LiveRefresh, SwitchOnFetchesAndEmits) {
  FakeApp app(config_with({{"a", kSpecA}, {"b", R"({"url":"https://b.example/","json_path":"x"})"}}));
  Gate gate;
  app.fake_http.handler = [&](const HttpRequest& r) -> std::expected<HttpResponse, std::string> {
    gate.wait();
    if (r.url == "https://a.example/") return FakeHttp::answer(200, R"({"n":42})");
    return std::unexpected(std::string("refused"));
  };
  refresh_live(app, std::nullopt);  // disabled: nothing
  EXPECT_TRUE(sent(app).empty());
  set_live_enabled(app, true);
  auto events = live_events(app, 1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], R"({"a":{"value":null,"fetched_at":null,"error":null,"loading":true},)"
                       R"("b":{"value":null,"fetched_at":null,"error":null,"loading":true}})");
  gate.release();
  events = settled(app);
  EXPECT_GE(events.size(), 2u);
  auto last = json::parse(events.back());
  ASSERT_TRUE(last);
  EXPECT_EQ(*last->find("a")->find("value"), json::Value(42));
  EXPECT_NE(last->find("a")->find("fetched_at")->as_uint(), nullptr);
  EXPECT_EQ(*last->find("b")->find("error"), json::Value("Can't reach b.example"));
  EXPECT_EQ(*last->find("b")->find("loading"), json::Value(false));

  // On again: nothing new. Off then on: a refresh with the minimum age, which finds nothing due yet, so the
  // windows already hold that map and it is not sent again.
  const std::size_t count = events.size();
  set_live_enabled(app, true);
  EXPECT_EQ(sent(app).size(), count);
  set_live_enabled(app, false);
  set_live_enabled(app, true);
  EXPECT_EQ(sent(app).size(), count);
  EXPECT_EQ(app.fake_http.requests().size(), 2u);
}

TEST(LiveRefresh, KeyedSnippetWithoutStoredKeyFetchesNothing) {
  FakeApp app(config_with({{"k", R"({"url":"https://a.example/","json_path":"n","key_id":"live-1"})"}}));
  set_live_enabled(app, true);
  EXPECT_EQ(settled(app).back(), R"({"k":{"value":null,"fetched_at":null,)"
                                 "\"error\":\"No API key on this PC \u2014 add it in Settings\",\"loading\":false}}");
  EXPECT_TRUE(app.fake_http.requests().empty());

  app.fake_secrets.stored["live-1"] = "sk";
  app.fake_http.handler = [](const HttpRequest&) { return FakeHttp::answer(200, R"({"n":1})"); };
  // Made an hour older than it is: the steady clock counts from the boot, so on a machine up for less than a
  // snippet's interval a start of 0 is not long enough ago.
  app.states().live->value.with([](LiveValues& v) { v.entries.at("k").started_at -= 3'600'000; });
  refresh_live(app, std::nullopt);
  EXPECT_NE(settled(app).back().find(R"("value":1)"), std::string::npos);
  ASSERT_EQ(app.fake_http.requests().size(), 1u);
  EXPECT_EQ(*testing::header(app.fake_http.requests()[0], "Authorization"), "Bearer sk");
}

TEST(LiveRefresh, ImportedSnippetIsNotFetchedUntilConfirmed) {
  AppConfig config = config_with({{"i", kSpecA}, {"a", R"({"url":"https://b.example/","json_path":"n"})"}});
  config.pages[0].snippets[0].imported = true;
  FakeApp app(config);
  app.fake_http.handler = [](const HttpRequest&) { return FakeHttp::answer(200, R"({"n":1})"); };
  set_live_enabled(app, true);
  EXPECT_EQ(settled(app).back().find(R"("i":)"), std::string::npos);
  ASSERT_EQ(app.fake_http.requests().size(), 1u);
  EXPECT_EQ(app.fake_http.requests()[0].url, "https://b.example/");
}

TEST(LiveRefresh, AThousandDueAtOnceAllFinishInAFewMaps) {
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
  const auto events = settled(app);
  // Sends within a window are gathered: far fewer maps than fetches, the last one complete.
  EXPECT_LT(events.size(), 100u);
  EXPECT_LE(peak.load(), 16);  // a bounded pool, not a thread each
  auto map = json::parse(events.back());
  ASSERT_EQ(map->as_object()->size(), 1000u);
  for (const auto& m : *map->as_object()) EXPECT_EQ(*m.value.find("value"), json::Value(1)) << m.key;
}

TEST(LiveRefresh, OutOfOrderCompletionsLeaveTheNewestMapLast) {
  // b answers first, then a; c fails last. Whatever order the workers end in, each map sent is at least as far
  // along as the one before, and the last one sent is the map as it stands.
  FakeApp app(config_with({{"a", kSpecA},
                           {"b", R"({"url":"https://b.example/","json_path":"n"})"},
                           {"c", R"({"url":"https://c.example/","json_path":"n"})"}}));
  Gate a, b, c;
  app.fake_http.handler = [&](const HttpRequest& r) -> std::expected<HttpResponse, std::string> {
    if (r.url.starts_with("https://a.")) a.wait();
    if (r.url.starts_with("https://b.")) b.wait();
    if (r.url.starts_with("https://c.")) {
      c.wait();
      return std::unexpected(std::string("refused"));
    }
    return FakeHttp::answer(200, R"({"n":7})");
  };
  auto loading_count = [](const std::string& map) {
    std::size_t n = 0;
    for (std::size_t at = map.find("\"loading\":true"); at != std::string::npos; at = map.find("\"loading\":true", at + 1)) ++n;
    return n;
  };
  auto wait_done = [&](std::size_t loading) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (loading_count(get_live_values(*app.states().live)) != loading && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  };
  set_live_enabled(app, true);
  b.release();
  wait_done(2);
  a.release();
  wait_done(1);
  c.release();
  const auto events = settled(app);
  ASSERT_FALSE(events.empty());
  for (std::size_t i = 1; i < events.size(); ++i)
    EXPECT_LE(loading_count(events[i]), loading_count(events[i - 1])) << "map " << i << " went back";
  EXPECT_EQ(events.back(), get_live_values(*app.states().live));
  EXPECT_EQ(loading_count(events.back()), 0u);
}

TEST(LiveRefresh, ASlowHostHoldsAFewWorkersNotThePool) {
  // 32 fetches of a host that does not answer are queued first, then 8 of a quick one: the quick ones are
  // asked at once, not after the slow ones time out.
  std::vector<std::pair<std::string, std::string>> live;
  for (int i = 0; i < 32; ++i) live.emplace_back("slow" + std::to_string(i), R"({"url":"https://slow.example/","json_path":"n"})");
  for (int i = 0; i < 8; ++i) live.emplace_back("fast" + std::to_string(i), R"({"url":"https://Fast.example/","json_path":"n"})");
  FakeApp app(config_with(live));
  Gate slow;
  std::atomic<int> slow_running{0}, slow_peak{0};
  app.fake_http.handler = [&](const HttpRequest& r) -> std::expected<HttpResponse, std::string> {
    if (r.url.starts_with("https://slow.")) {
      const int now = ++slow_running;
      int seen = slow_peak.load();
      while (now > seen && !slow_peak.compare_exchange_weak(seen, now)) {
      }
      slow.wait();
      --slow_running;
      return std::unexpected(std::string("timed out"));
    }
    return FakeHttp::answer(200, R"({"n":2})");
  };
  set_live_enabled(app, true);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  auto fast_done = [&] {
    const std::string map = get_live_values(*app.states().live);
    std::size_t n = 0;
    for (std::size_t at = map.find(R"({"value":2,)"); at != std::string::npos; at = map.find(R"({"value":2,)", at + 1)) ++n;
    return n;
  };
  while (fast_done() < 8 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(fast_done(), 8u);
  EXPECT_LE(slow_peak.load(), 4);  // the slow host's share
  slow.release();
  settled(app);
  EXPECT_EQ(app.fake_http.requests().size(), 40u);
}

// A good snippet behind a hundred dead ones on the same host is asked within the first few requests, not after
// every dead one has timed out: when the dead ones share one address (address turns), and when they have
// addresses of their own but got no answer last time (they wait behind, one at a time).
TEST(LiveRefresh, AGoodSnippetIsNotHeldBehindDeadOnesOfItsHost) {
  const std::string kGood = R"({"url":"https://h.example/ok","json_path":"n"})";
  const struct {
    const char* what;
    bool own_addresses;
    bool failed_before;
  } cases[] = {{"one dead address, first refresh", false, false}, {"dead addresses, failed before", true, true}};
  for (const auto& c : cases) {
    std::vector<std::pair<std::string, std::string>> live;
    for (int i = 0; i < 100; ++i) {
      const std::string path = c.own_addresses ? "dead" + std::to_string(i) : "dead";
      live.emplace_back("d" + std::to_string(i), R"({"url":"https://h.example/)" + path + R"(","json_path":"n"})");
    }
    live.emplace_back("good", kGood);
    FakeApp app(config_with(live));
    std::atomic<int> dead_running{0}, dead_peak{0};
    app.fake_http.handler = [&](const HttpRequest& r) -> std::expected<HttpResponse, std::string> {
      if (r.url.ends_with("/ok")) return FakeHttp::answer(200, R"({"n":7})");
      const int now = ++dead_running;
      int seen = dead_peak.load();
      while (now > seen && !dead_peak.compare_exchange_weak(seen, now)) {
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a timeout, shortened
      --dead_running;
      return std::unexpected(std::string("timed out"));
    };
    if (c.failed_before) {
      app.states().live->value.with([&](LiveValues& v) {
        for (const auto& [id, content] : live) {
          if (id == "good") continue;
          LiveEntry& e = v.entries[id];
          e.spec = content;
          e.error = "Can't reach h.example";
          e.started_at = -3'600'000;
        }
      });
    }
    set_live_enabled(app, true);
    const auto events = settled(app);
    auto last = json::parse(events.back());
    EXPECT_EQ(*last->find("good")->find("value"), json::Value(7)) << c.what;
    EXPECT_EQ(*last->find("d99")->find("error"), json::Value("Can't reach h.example")) << c.what;
    const auto requests = app.fake_http.requests();
    ASSERT_EQ(requests.size(), 101u) << c.what;
    std::size_t good_at = 0;
    while (!requests[good_at].url.ends_with("/ok")) ++good_at;
    EXPECT_LE(good_at, 8u) << c.what;
    if (c.failed_before) {
      EXPECT_EQ(dead_peak.load(), 1) << c.what;
    }
  }
}

// At the first refresh nothing tells a dead address from a good one of the same host: the addresses that wait
// for their host get a quick try each, so the good one is asked after a second's worth of dead ones per quick
// slot, not after every dead one has timed out in full; the dead ones get their full try after, one at a time.
TEST(LiveRefresh, AFirstRefreshTriesTheAddressesOfAHostQuicklyBeforeTheFullTries) {
  std::vector<std::pair<std::string, std::string>> live;
  for (int i = 0; i < 100; ++i)
    live.emplace_back("d" + std::to_string(i), R"({"url":"https://h.example/dead)" + std::to_string(i) + R"(","json_path":"n"})");
  live.emplace_back("good", R"({"url":"https://h.example/ok","json_path":"n"})");
  FakeApp app(config_with(live));
  std::mutex mutex;
  std::vector<std::pair<std::string, bool>> asked;  // address, and whether it had no more than the quick time
  std::atomic<int> running{0}, peak{0};
  app.fake_http.handler = [&](const HttpRequest& r) -> std::expected<HttpResponse, std::string> {
    bool first_ask = false;
    {
      std::lock_guard lock(mutex);
      first_ask = std::none_of(asked.begin(), asked.end(), [&](const auto& a) { return a.first == r.url; });
      asked.emplace_back(r.url, r.deadline - std::chrono::steady_clock::now() <= std::chrono::seconds(1));
    }
    if (r.url.ends_with("/ok")) return FakeHttp::answer(200, R"({"n":7})");
    const int now = ++running;
    int seen = peak.load();
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
    // No answer within the time given, shortened. A first try stays out long enough for the refresh to hand out
    // every snippet even on a busy machine: a second try only ever starts once none waits for its first, and
    // one that came back while the refresh was still handing out would find none waiting.
    std::this_thread::sleep_for(std::chrono::milliseconds(first_ask ? 100 : 20));
    --running;
    return std::unexpected(std::string("timed out"));
  };
  set_live_enabled(app, true);
  auto last = json::parse(settled(app).back());
  EXPECT_EQ(*last->find("good")->find("value"), json::Value(7));
  EXPECT_EQ(*last->find("d99")->find("error"), json::Value("Can't reach h.example"));
  // Up to the host's four full slots went in full before the first of them came back unanswered (fewer when one
  // came back while the refresh was still handing them out); every other dead one quickly, then in full; the
  // good one before any of those.
  std::size_t good_at = 0, quick = 0, first_full = 0, first_again = asked.size();
  std::set<std::string> seen_before;
  for (std::size_t i = 0; i < asked.size(); ++i) {
    const bool first = seen_before.insert(asked[i].first).second;
    if (asked[i].first.ends_with("/ok")) good_at = i;
    else if (asked[i].second) ++quick;
    else if (first) ++first_full;
    if (!first) first_again = std::min(first_again, i);
  }
  EXPECT_GE(first_full, 1u);
  EXPECT_LE(first_full, 4u);
  EXPECT_EQ(quick, 100u - first_full);
  ASSERT_EQ(asked.size(), first_full + 2 * quick + 1u);
  EXPECT_LT(good_at, first_again);
  EXPECT_LE(peak.load(), 4 + 10);  // the host's full slots and its quick ones
}

TEST(LiveBroadcast, OneSenderInOrderNewestLast) {
  // Requests from many threads, each after a change: the sends see the changes in order, the last one sees
  // them all, and a burst is gathered into a few sends.
  std::atomic<int> state{0};
  std::mutex record_mutex;
  std::vector<int> seen;
  {
    LiveBroadcaster broadcaster(std::chrono::milliseconds(20));
    auto send = [&] {
      const int now = state.load();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));  // a slow window in between
      std::lock_guard lock(record_mutex);
      seen.push_back(now);
    };
    std::vector<std::jthread> threads;
    for (int t = 0; t < 8; ++t)
      threads.emplace_back([&] {
        for (int i = 0; i < 50; ++i) {
          ++state;
          broadcaster.request(send);
        }
      });
    threads.clear();
    broadcaster.flush();
  }
  ASSERT_FALSE(seen.empty());
  for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_LE(seen[i - 1], seen[i]);
  EXPECT_EQ(seen.back(), 400);
  EXPECT_LT(seen.size(), 400u);
}

TEST(LiveRefresh, DueTimesIgnoreWallClockJumps) {
  FakeApp app(config_with({{"a", kSpecA}}));  // every 5 minutes
  std::atomic<std::int64_t> wall{1'700'000'000'000}, steady{50'000'000};
  app.states().live->clock = {[&] { return wall.load(); }, [&] { return steady.load(); }};
  app.fake_http.handler = [](const HttpRequest&) { return FakeHttp::answer(200, R"({"n":1})"); };
  set_live_enabled(app, true);
  settled(app);
  ASSERT_EQ(app.fake_http.requests().size(), 1u);

  // The wall clock is set back a year: five minutes later by the steady clock the snippet is due all the same.
  wall -= 365LL * 24 * 3'600'000;
  steady += 300'000;
  refresh_live(app, std::nullopt);
  settled(app);
  EXPECT_EQ(app.fake_http.requests().size(), 2u);
  // The age the windows show follows the wall clock as it now stands.
  auto map = json::parse(get_live_values(*app.states().live));
  EXPECT_EQ(map->find("a")->find("fetched_at")->as_uint() ? *map->find("a")->find("fetched_at")->as_uint() : 0,
            static_cast<std::uint64_t>(wall.load()));

  // Set forward ten years: one minute later the snippet is not due yet.
  wall += 10 * 365LL * 24 * 3'600'000;
  steady += 60'000;
  refresh_live(app, std::nullopt);
  settled(app);
  EXPECT_EQ(app.fake_http.requests().size(), 2u);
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
  EXPECT_TRUE(sent(app).empty());  // an empty map the overlay already has is not sent again
}

TEST(LiveRefresh, ChangesMadeWhileDisabledAreSentAtTheSwitchOn) {
  FakeApp app(config_with({{"a", kSpecA}}));
  app.fake_http.handler = [](const HttpRequest&) { return FakeHttp::answer(200, R"({"n":1})"); };
  set_live_enabled(app, true);
  const std::size_t count = settled(app).size();
  set_live_enabled(app, false);
  app.states().config->config.set(config_with({}));
  refresh_live(app, std::nullopt);  // drops "a", sends nothing while disabled
  EXPECT_EQ(sent(app).size(), count);
  set_live_enabled(app, true);
  EXPECT_EQ(sent(app).back(), "{}");
  refresh_live(app, 60'000);  // nothing changed since
  EXPECT_EQ(sent(app).size(), count + 1);
}

}  // namespace
}  // namespace kestrova
