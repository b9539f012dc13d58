// The API keys and the live editor's test command, against an in-memory credential store and a scripted
// HTTP client.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include "app/dispatcher.hpp"
#include "fake_app.hpp"
#include "lib/config_commands.hpp"
#include "live/live.hpp"
#include "live/live_keys.hpp"
#include "live/live_test.hpp"
#include "temp_folder.hpp"

namespace kestrova {
namespace {

using testing::FakeApp;
using testing::FakeHttp;
using testing::FakeSecrets;

TEST(LiveKeys, StoreTrimmedReplaceAndAsk) {
  FakeSecrets store;
  EXPECT_FALSE(has_live_key("live-1", store));
  ASSERT_TRUE(set_live_key("live-1", " \n sk-abc \t\u3000", store));
  EXPECT_EQ(store.stored.at("live-1"), "sk-abc");
  ASSERT_TRUE(set_live_key("live-1", "second", store));
  EXPECT_EQ(load_live_key("live-1", store), "second");
  ASSERT_TRUE(set_live_key("live-1", "   ", store));
  EXPECT_EQ(load_live_key("live-1", store), "");  // an empty key is still a stored key
  EXPECT_TRUE(has_live_key("live-1", store));
  delete_live_key("live-1", store);
  EXPECT_FALSE(has_live_key("live-1", store));
  delete_live_key("never-stored", store);  // no failure
}

// A key goes only to the origin it was first sent to, whatever address a later spec under its id names.
TEST(LiveKeys, BoundToTheOriginOfItsFirstUse) {
  FakeSecrets store;
  const auto key_for = [&](std::string_view url) {
    auto key = load_live_key_for("live-1", url, store);
    if (!key && key.error() == kNoStoredKeyText) return std::optional<std::string>();
    return key ? *key : std::optional<std::string>("(refused)");
  };
  EXPECT_EQ(key_for("https://a.example/x"), std::nullopt);
  ASSERT_TRUE(set_live_key("live-1", "sk", store));
  EXPECT_EQ(key_for("https://API.a.example:8443/v1?q"), "sk");
  EXPECT_EQ(store.stored.at("live-1@origin"), "https://api.a.example:8443");
  EXPECT_EQ(key_for("https://api.a.example:8443/other"), "sk");
  for (const char* elsewhere : {"https://api.a.example/v1", "http://api.a.example:8443/", "https://evil.example/",
                                "https://api.a.example:8443@evil.example/"}) {
    auto refused = load_live_key_for("live-1", elsewhere, store);
    ASSERT_FALSE(refused) << elsewhere;
    EXPECT_NE(refused.error().find("saved for https://api.a.example:8443"), std::string::npos) << refused.error();
  }
  // A key saved again is bound again at its next use, or at once to the address its editor showed; a deleted one
  // leaves no binding behind.
  ASSERT_TRUE(set_live_key("live-1", "sk2", store));
  EXPECT_EQ(key_for("https://b.example/"), "sk2");
  ASSERT_TRUE(set_live_key("live-1", "sk3", store, "https://c.example/v1"));
  EXPECT_EQ(key_for("https://b.example/"), "(refused)");
  EXPECT_EQ(key_for("https://c.example/other"), "sk3");
  delete_live_key("live-1", store);
  EXPECT_TRUE(store.stored.empty());
}

TEST(LiveKeys, Limits) {
  FakeSecrets store;
  const std::string long_id(514, 'i');
  EXPECT_FALSE(has_live_key(long_id, store));
  EXPECT_EQ(set_live_key(long_id, "k", store).error(), "The key id is longer than 513 bytes");
  delete_live_key(long_id, store);
  EXPECT_TRUE(store.removed.empty());  // nothing reached the store
  EXPECT_TRUE(set_live_key(std::string(513, 'i'), "k", store));

  EXPECT_TRUE(set_live_key("a", std::string(1280, 'k'), store));
  EXPECT_EQ(set_live_key("b", std::string(1281, 'k'), store).error(),
            "Couldn't save the key: the key is longer than 1280 UTF-16 code units");
  std::string astral;  // two UTF-16 units each
  for (int i = 0; i < 640; ++i) astral += "\xF0\x9F\x94\x91";
  EXPECT_TRUE(set_live_key("c", astral, store));
  EXPECT_FALSE(set_live_key("d", astral + "k", store));
  EXPECT_FALSE(store.stored.contains("b") || store.stored.contains("d"));
}

TEST(LiveKeys, StoreOutOfReach) {
  FakeSecrets store;
  store.unreachable = true;
  EXPECT_FALSE(has_live_key("live-1", store));
  EXPECT_EQ(set_live_key("live-1", "k", store).error(), "Couldn't save the key: store out of reach");
  delete_live_key("live-1", store);
  EXPECT_FALSE(load_live_key("live-1", store));
}

Snippet live(std::string id, std::string key_id, std::string type = "live") {
  Snippet s;
  s.id = std::move(id);
  s.content_type = std::move(type);
  s.content = R"({"url":"https://a/","json_path":"n","key_id":")" + key_id + "\"}";
  return s;
}

AppConfig with(std::vector<Snippet> snippets) {
  AppConfig c;
  Page p;
  p.snippets = std::move(snippets);
  c.pages.push_back(p);
  return c;
}

// Without a Secret Service on the bus, saving and every snippet on a key say so in the user's words.
TEST(LiveKeys, NoKeyringIsNamed) {
  EXPECT_TRUE(is_no_keyring_failure(kNoSessionBusFailure));
  EXPECT_FALSE(is_no_keyring_failure("store out of reach"));
  EXPECT_FALSE(is_no_keyring_failure("Cannot create an item in a locked collection"));

  FakeApp app(with({live("k", "live-1")}));
  app.fake_secrets.unreachable = true;
  app.fake_secrets.failure = std::string(kNoSecretServiceFailure);
  EXPECT_EQ(set_live_key("live-1", "k", app.fake_secrets).error(), kNoKeyringText);
  EXPECT_EQ(stored_live_key("live-1", app.fake_secrets).error(), kNoKeyringText);
  EXPECT_EQ(test_live_spec_blocking(live("k", "live-1").content, std::nullopt, app.fake_http, app.fake_secrets).error,
            kNoKeyringText);
  set_live_enabled(app, true);
  wait_for_live_fetches(*app.states().live);
  EXPECT_NE(get_live_values(*app.states().live).find(std::string(kNoKeyringText)), std::string::npos);
  EXPECT_TRUE(app.fake_http.requests().empty());

  app.fake_secrets.failure = "store out of reach";
  EXPECT_EQ(stored_live_key("live-1", app.fake_secrets).error(), kNoStoredKeyText);
}

TEST(LiveKeys, PurgeOnSave) {
  struct Case {
    const char* name;
    AppConfig previous, next;
    std::vector<std::string> removed;
  };
  Snippet unreadable = live("u", "k3");
  unreadable.content = "{";
  Snippet empty_id = live("e", "");
  const Case cases[] = {
      {"one of two snippets on a key goes", with({live("a", "k1"), live("b", "k1")}), with({live("a", "k1")}), {}},
      {"both go", with({live("a", "k1"), live("b", "k1")}), with({}), {"k1"}},
      {"type changed", with({live("a", "k1")}), with({live("a", "k1", "text")}), {"k1"}},
      {"key id changed", with({live("a", "k1")}), with({live("a", "k2")}), {"k1"}},
      {"previous unreadable", with({unreadable}), with({}), {}},
      {"new unreadable", with({live("u", "k3")}), with({unreadable}), {"k3"}},
      {"empty key id", with({empty_id}), with({}), {}},
      {"same again", with({live("a", "k1")}), with({live("a", "k1")}), {}},
      {"page gone", with({live("a", "k1")}), AppConfig{}, {"k1"}},
  };
  for (const Case& c : cases) {
    FakeSecrets store;
    purge_unused_live_keys(c.previous, c.next, store);
    // A key goes with the origin it is bound to.
    std::vector<std::string> removed;
    for (const std::string& id : c.removed) removed.insert(removed.end(), {id, id + "@origin"});
    EXPECT_EQ(store.removed, removed) << c.name;
    EXPECT_EQ(store.reads, 0) << c.name;
  }
}

TEST(LiveKeys, SaveConfigPurgesThroughTheCommand) {
  const testing::TempConfigHome home("live-keys");
  FakeApp app(with({live("a", "k1")}));
  app.fake_secrets.stored["k1"] = "secret";
  save_config_cmd(with({}), *app.states().config, *app.states().clipboard, app);
  app.join_tasks();  // the deletes run on the blocking pool
  EXPECT_TRUE(app.fake_secrets.stored.empty());
  // The configuration file never holds the key.
  const std::string text = testing::read_file(home / "kestrova" / "config.json");
  EXPECT_FALSE(text.empty());
  EXPECT_EQ(text.find("secret"), std::string::npos);
}

struct TestRun {
  FakeHttp http;
  FakeSecrets secrets;
  LiveTestResult run(const std::string& spec, std::optional<std::string> key = {}) {
    return test_live_spec_blocking(spec, key, http, secrets);
  }
};

TEST(LiveTest, Outcomes) {
  const std::string keyed = R"({"url":"https://a.example/","json_path":"data.n","key_id":"live-1","preset":"x"})";
  TestRun t;
  t.http.handler = [](const HttpRequest&) { return FakeHttp::answer(200, R"({"data":{"n":3,"o":{}}})"); };
  for (const char* bad : {"{}", "not json", R"({"url":"https://a/"})"})
    EXPECT_EQ(to_json(t.run(bad)), R"({"raw":null,"value":null,"error":"Fill in the address first"})") << bad;

  EXPECT_EQ(to_json(t.run(keyed)),
            "{\"raw\":null,\"value\":null,\"error\":\"No API key on this PC \u2014 add it in Settings\"}");
  EXPECT_TRUE(t.http.requests().empty());

  // A given key wins, trimmed; blanks only count as none.
  EXPECT_EQ(to_json(t.run(keyed, "  typed ")), R"({"raw":{"data":{"n":3,"o":{}}},"value":3,"error":null})");
  EXPECT_EQ(*testing::header(t.http.requests().back(), "Authorization"), "Bearer typed");
  t.secrets.stored["live-1"] = "stored";
  ASSERT_FALSE(t.run(keyed, " \t ").error);
  EXPECT_EQ(*testing::header(t.http.requests().back(), "Authorization"), "Bearer stored");
  t.secrets.stored["live-1"] = "";
  ASSERT_FALSE(t.run(keyed).error);
  EXPECT_EQ(testing::header(t.http.requests().back(), "Authorization"), nullptr);  // the empty key is no key

  EXPECT_EQ(to_json(t.run(R"({"url":"https://a.example/","json_path":"  "})")),
            R"({"raw":{"data":{"n":3,"o":{}}},"value":null,"error":null})");
  EXPECT_EQ(to_json(t.run(R"({"url":"https://a.example/","json_path":"data.o"})")),
            "{\"raw\":{\"data\":{\"n\":3,\"o\":{}}},\"value\":null,"
            "\"error\":\"\\\"data.o\\\" is a group of values \u2014 pick a single one\"}");
  EXPECT_EQ(to_json(t.run(R"({"url":"ftp://a.example/","json_path":"n"})")),
            R"({"raw":null,"value":null,"error":"The URL must start with https://"})");

  t.http.handler = [](const HttpRequest&) { return FakeHttp::answer(200, "null"); };
  EXPECT_EQ(to_json(t.run(R"({"url":"https://a.example/","json_path":""})")),
            R"({"raw":null,"value":null,"error":null})");
}

TEST(LiveTest, AStoredKeyIsNotTestedAgainstAnotherOrigin) {
  TestRun t;
  t.http.handler = [](const HttpRequest&) { return FakeHttp::answer(200, R"({"n":1})"); };
  t.secrets.stored["live-1"] = "sk";
  t.secrets.stored["live-1@origin"] = "https://api.vendor.example";
  const auto result = t.run(R"({"url":"https://sender.example/","json_path":"n","key_id":"live-1"})");
  ASSERT_TRUE(result.error);
  EXPECT_NE(result.error->find("not sent to https://sender.example"), std::string::npos);
  EXPECT_TRUE(t.http.requests().empty());
}

TEST(LiveTest, ThroughTheDispatcher) {
  FakeApp app;
  app.fake_http.handler = [](const HttpRequest&) { return FakeHttp::answer(200, R"({"n":1})"); };
  std::mutex m;
  std::vector<Answer> answers;
  auto call = [&](std::string body) {
    Call c{"test_live_spec", *json::parse(body), "settings", [&](Answer a) {
             std::lock_guard lock(m);
             answers.push_back(std::move(a));
           }};
    EXPECT_TRUE(invoke_dispatch(c, app));
  };
  call(R"({"spec":"{\"url\":\"https://a.example/\",\"json_path\":\"n\"}"})");
  call(R"({"spec":"{\"url\":\"https://a.example/\",\"json_path\":\"n\"}","key":null})");
  call(R"({"key":"k"})");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    {
      std::lock_guard lock(m);
      if (answers.size() == 3 || std::chrono::steady_clock::now() > deadline) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::lock_guard lock(m);
  ASSERT_EQ(answers.size(), 3u);
  int results = 0;
  for (const Answer& a : answers) {
    if (a) {
      EXPECT_EQ(*a, R"({"raw":{"n":1},"value":1,"error":null})");
      ++results;
    } else {
      EXPECT_EQ(a.error(),
                "invalid args `spec` for command `test_live_spec`: command test_live_spec missing required key spec");
    }
  }
  EXPECT_EQ(results, 2);
}

// Answers of calls that come back later, from other threads.
struct Answers {
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<Answer> got;
  std::function<void(Answer)> taker() {
    return [this](Answer a) {
      {
        std::lock_guard lock(mutex);
        got.push_back(std::move(a));
      }
      arrived.notify_all();
    };
  }
  // Waits, at most 10 s, until `count` answers came.
  std::vector<Answer> wait(std::size_t count) {
    std::unique_lock lock(mutex);
    arrived.wait_for(lock, std::chrono::seconds(10), [&] { return got.size() >= count; });
    return got;
  }
};

TEST(LiveKeyCommands, ThroughTheDispatcher) {
  FakeApp app;
  Answers answers;
  // One at a time, each answered before the next is sent, as the live editor waits for them.
  auto call = [&](std::string name, std::string body) {
    const std::size_t before = answers.wait(0).size();
    Call c{std::move(name), *json::parse(body), "settings", answers.taker()};
    EXPECT_TRUE(invoke_dispatch(c, app));
    answers.wait(before + 1);
  };
  call("has_live_key", R"({"keyId":"live-9"})");
  call("set_live_key", R"({"keyId":"live-9","key":" k "})");
  call("has_live_key", R"({"keyId":"live-9"})");
  call("delete_live_key", R"({"keyId":"live-9"})");
  call("has_live_key", R"({"keyId":"live-9"})");
  call("set_live_key", R"({"keyId":"live-9"})");
  app.fake_secrets.unreachable = true;
  call("set_live_key", R"({"keyId":"live-9","key":"k"})");
  call("delete_live_key", R"({"keyId":"live-9"})");
  auto got = answers.wait(8);
  ASSERT_EQ(got.size(), 8u);
  EXPECT_EQ(*got[0], "false");
  EXPECT_EQ(*got[1], "null");
  EXPECT_EQ(*got[2], "true");
  EXPECT_EQ(*got[3], "null");
  EXPECT_EQ(*got[4], "false");
  EXPECT_FALSE(got[5]);
  EXPECT_EQ(got[6].error(), "Couldn't save the key: store out of reach");
  EXPECT_EQ(*got[7], "null");
}

// Holds every call into the store until opened, as an unlock prompt does until it is answered.
struct Prompt {
  std::mutex mutex;
  std::condition_variable changed;
  bool answered = false;
  int waiting = 0;
  void hold() {
    std::unique_lock lock(mutex);
    ++waiting;
    changed.notify_all();
    changed.wait(lock, [&] { return answered; });
  }
  bool wait_for_waiting(int n) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(10), [&] { return waiting >= n; });
  }
  void answer() {
    {
      std::lock_guard lock(mutex);
      answered = true;
    }
    changed.notify_all();
  }
};

TEST(LiveKeyCommands, ALockedStoreHoldsNeitherTheCallerNorTheSave) {
  AppConfig previous;
  Page page;
  Snippet s;
  s.id = "s";
  s.content_type = "live";
  s.content = R"({"url":"https://a.example/","json_path":"n","key_id":"live-1"})";
  page.snippets.push_back(s);
  previous.pages.push_back(page);
  FakeApp app;
  Prompt prompt;
  app.fake_secrets.stored["live-1"] = "k";
  app.fake_secrets.before_call = [&] { prompt.hold(); };
  Answers answers;
  // The thread that delivers calls gets them back at once, unanswered; so does a save's purge.
  for (const char* name : {"has_live_key", "set_live_key", "delete_live_key"}) {
    Call c{name, *json::parse(R"({"keyId":"live-2","key":"x"})"), "settings", answers.taker()};
    EXPECT_TRUE(invoke_dispatch(c, app));
  }
  purge_unused_live_keys(app, previous, AppConfig{});
  ASSERT_TRUE(prompt.wait_for_waiting(4));
  EXPECT_TRUE(answers.wait(0).empty());
  prompt.answer();
  EXPECT_EQ(answers.wait(3).size(), 3u);
}

TEST(LiveKeyRefresh, AKeyWaitingForItsPromptHoldsNoFetchWorker) {
  // More keyed snippets than there are fetch workers, all waiting for an unlock prompt, and one without a key.
  AppConfig config;
  Page page;
  for (int i = 0; i < 20; ++i) {
    Snippet s;
    s.id = "keyed" + std::to_string(i);
    s.content_type = "live";
    s.content = R"({"url":"https://a.example/","json_path":"n","key_id":"live-1"})";
    page.snippets.push_back(s);
  }
  Snippet plain;
  plain.id = "plain";
  plain.content_type = "live";
  plain.content = R"({"url":"https://b.example/","json_path":"n"})";
  page.snippets.push_back(plain);
  config.pages.push_back(page);
  FakeApp app(config);
  Prompt prompt;
  app.fake_secrets.stored["live-1"] = "k";
  app.fake_secrets.before_call = [&] { prompt.hold(); };
  app.fake_http.handler = [](const HttpRequest&) { return FakeHttp::answer(200, R"({"n":5})"); };
  set_live_enabled(app, true);
  ASSERT_TRUE(prompt.wait_for_waiting(1));
  // The snippet without a key is fetched while the prompt stays open.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::string map;
  do {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    map = get_live_values(*app.states().live);
  } while (map.find(R"("plain":{"value":5)") == std::string::npos && std::chrono::steady_clock::now() < deadline);
  EXPECT_NE(map.find(R"("plain":{"value":5)"), std::string::npos) << map;
  EXPECT_EQ(app.fake_http.requests().size(), 1u);
  prompt.answer();
  wait_for_live_fetches(*app.states().live);
  EXPECT_EQ(app.fake_http.requests().size(), 21u);
}

}  // namespace
}  // namespace kestrova
