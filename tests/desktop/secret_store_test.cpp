// The live API keys in the real Secret Service (GNOME Keyring under scripts/desktop-session), and every key
// command where no Secret Service answers (a session bus without one, or no bus at all).
//   kestrova_secret_store_tests [--gtest_filter=SecretService.*|NoSecretService.*]
#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <chrono>
#include <cstdlib>

#include "../unit/fake_http.hpp"
#include "live/live_extract.hpp"
#include "live/live_keys.hpp"
#include "live/live_spec.hpp"
#include "live/live_test.hpp"
#include "platform/secret_service_store.hpp"

namespace kestrova {
namespace {

using Clock = std::chrono::steady_clock;

// A fresh id per run, so a keyring that outlived a run does not answer for this one.
std::string id(std::string_view name) {
  static const std::string run = std::to_string(Clock::now().time_since_epoch().count());
  return "live-test-" + run + "-" + std::string(name);
}

Page page_with_keys(std::initializer_list<std::string> key_ids) {
  Page p;
  int n = 0;
  for (const std::string& k : key_ids) {
    Snippet s;
    s.id = "s" + std::to_string(n++);
    s.content_type = "live";
    s.content = R"({"url":"https://a.example/","json_path":"n","key_id":")" + k + "\"}";
    p.snippets.push_back(s);
  }
  return p;
}

TEST(SecretService, StoreReplaceEmptyDelete) {
  platform::SecretServiceStore store;
  const std::string k = id("basic");
  EXPECT_FALSE(has_live_key(k, store));
  ASSERT_TRUE(set_live_key(k, "  sk-first\n", store));
  EXPECT_EQ(load_live_key(k, store), "sk-first");
  ASSERT_TRUE(set_live_key(k, "sk-second", store));
  EXPECT_EQ(load_live_key(k, store), "sk-second");
  const std::string wide = "\xD0\xBA\xD0\xBB\xD1\x8E\xD1\x87 \xF0\x9F\x94\x91";
  ASSERT_TRUE(set_live_key(k, wide, store));
  EXPECT_EQ(load_live_key(k, store), wide);
  ASSERT_TRUE(set_live_key(k, " \t ", store));
  EXPECT_EQ(load_live_key(k, store), "");
  EXPECT_TRUE(has_live_key(k, store));
  delete_live_key(k, store);
  EXPECT_FALSE(has_live_key(k, store));
  delete_live_key(k, store);  // nothing there: still no failure
}

TEST(SecretService, Limits) {
  platform::SecretServiceStore store;
  const std::string k = id("limits");
  const std::string longest(1280, 'k');
  ASSERT_TRUE(set_live_key(k, longest, store));
  EXPECT_EQ(load_live_key(k, store), longest);
  EXPECT_EQ(set_live_key(k, longest + "k", store).error(),
            "Couldn't save the key: the key is longer than 1280 UTF-16 code units");
  EXPECT_EQ(load_live_key(k, store), longest);  // the earlier key stays
  delete_live_key(k, store);

  std::string long_id = id("x");
  long_id.resize(513, 'i');
  ASSERT_TRUE(set_live_key(long_id, "k", store));
  EXPECT_TRUE(has_live_key(long_id, store));
  delete_live_key(long_id, store);
  EXPECT_FALSE(has_live_key(long_id, store));
  EXPECT_EQ(set_live_key(long_id + "i", "k", store).error(), "The key id is longer than 513 bytes");
}

TEST(SecretService, KeysAreApartByIdAndNotText) {
  platform::SecretServiceStore store;
  const std::string a = id("a");
  const std::string b = id("a") + ".Kestrova";
  ASSERT_TRUE(set_live_key(a, "key-a", store));
  EXPECT_FALSE(has_live_key(b, store));

  // Another program wrote bytes under one of our ids that are not text: they read as no key.
  static const SecretSchema schema = {"com.kestrova.Kestrova.LiveKey", SECRET_SCHEMA_NONE,
                                      {{"key_id", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  const char bytes[] = "\xFF\xFE\x00k";
  SecretValue* value = secret_value_new(bytes, 4, "application/octet-stream");
  GError* error = nullptr;
  ASSERT_TRUE(secret_password_store_binary_sync(&schema, SECRET_COLLECTION_DEFAULT, "written elsewhere", value, nullptr,
                                                &error, "key_id", b.c_str(), nullptr))
      << (error ? error->message : "");
  secret_value_unref(value);
  EXPECT_FALSE(has_live_key(b, store));
  EXPECT_FALSE(load_live_key(b, store));
  EXPECT_EQ(load_live_key(a, store), "key-a");
  delete_live_key(a, store);
  delete_live_key(b, store);
}

TEST(SecretService, PurgeOnSave) {
  platform::SecretServiceStore store;
  const std::string gone = id("gone");
  const std::string kept = id("kept");
  ASSERT_TRUE(set_live_key(gone, "1", store));
  ASSERT_TRUE(set_live_key(kept, "2", store));
  AppConfig previous, next;
  previous.pages = {page_with_keys({gone, kept, kept})};
  next.pages = {page_with_keys({kept})};
  purge_unused_live_keys(previous, next, store);
  EXPECT_FALSE(has_live_key(gone, store));
  EXPECT_EQ(load_live_key(kept, store), "2");
  purge_unused_live_keys(next, next, store);  // the same again deletes nothing
  EXPECT_TRUE(has_live_key(kept, store));
  delete_live_key(kept, store);
}

// Every key command where no Secret Service answers: the failures of a store out of reach, and no hang. A bus
// without the service and no bus at all are both named as a desktop without a keyring.
TEST(NoSecretService, EveryCommandAnswers) {
  const std::string missing(kNoKeyringText);
  platform::SecretServiceStore store;
  const auto start = Clock::now();
  EXPECT_FALSE(has_live_key("live-1", store));
  EXPECT_FALSE(load_live_key("live-1", store));
  auto stored = set_live_key("live-1", "k", store);
  ASSERT_FALSE(stored);
  EXPECT_EQ(stored.error(), kNoKeyringText);
  delete_live_key("live-1", store);
  AppConfig previous;
  previous.pages = {page_with_keys({"live-1"})};
  purge_unused_live_keys(previous, AppConfig{}, store);

  testing::FakeHttp http;
  auto spec = parse_live_spec(R"({"url":"https://a.example/","json_path":"n","key_id":"live-1"})");
  EXPECT_EQ(run_live_spec(*spec, http, store).error(), missing);
  EXPECT_EQ(test_live_spec_blocking(R"({"url":"https://a.example/","json_path":"n","key_id":"live-1"})", {}, http,
                                    store)
                .error,
            missing);
  EXPECT_TRUE(http.requests().empty());
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(20));
}

}  // namespace
}  // namespace kestrova
