// The live request over libcurl against loopback servers (plain HTTP and TLS with a certificate made for the
// test and trusted through the client's options): statuses and texts, gzip, the size cap, slow answers, a
// refused port, the authentication forms as the server receives them, the redirect rules, a stored key that
// reaches only the origin it was saved for, and the refresh's fair share per host.
//   kestrova_live_http_tests <live_http_server.py>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "../unit/fake_secrets.hpp"
#include "../unit/null_app.hpp"
#include "lib/config.hpp"
#include "lib/json.hpp"
#include "live/live.hpp"
#include "live/live_fetch.hpp"
#include "live/live_keys.hpp"
#include "live/live_spec.hpp"
#include "live/live_test.hpp"
#include "platform/curl_http.hpp"

namespace kestrova {
namespace {

using namespace std::chrono_literals;

std::string server_script;

struct Servers {
  pid_t pid = -1;
  int input = -1;  // the server ends when this closes
  int http = 0;
  int https = 0;
  int https2 = 0;  // another origin
  std::string ca;
};
Servers servers;

class ServerEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    int in[2], out[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    servers.pid = fork();
    ASSERT_GE(servers.pid, 0);
    if (servers.pid == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      close(in[1]);
      close(out[0]);
      execlp("python3", "python3", server_script.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    servers.input = in[1];
    // The first line names the ports once both listen.
    std::string line;
    char c = 0;
    while (read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
    close(out[0]);
    auto doc = json::parse(line);
    ASSERT_TRUE(doc) << "the servers did not start: " << line;
    servers.http = static_cast<int>(*doc->find("http")->as_uint());
    servers.https = static_cast<int>(*doc->find("https")->as_uint());
    servers.https2 = static_cast<int>(*doc->find("https2")->as_uint());
    servers.ca = *doc->find("ca")->as_string();
  }
  void TearDown() override {
    if (servers.input >= 0) close(servers.input);
    if (servers.pid > 0) waitpid(servers.pid, nullptr, 0);
  }
};

std::string http_url(std::string_view path) { return "http://127.0.0.1:" + std::to_string(servers.http) + std::string(path); }
std::string https_url(std::string_view path) {
  return "https://127.0.0.1:" + std::to_string(servers.https) + std::string(path);
}
std::string https_host() { return "127.0.0.1:" + std::to_string(servers.https); }

platform::CurlHttpClient trusting_client() { return platform::CurlHttpClient({.ca_file = servers.ca}); }

LiveSpec spec(std::string url, std::string response = "json") {
  LiveSpec s;
  s.url = std::move(url);
  s.json_path = ".";
  s.response = std::move(response);
  return s;
}

std::expected<json::Value, std::string> fetch(const LiveSpec& s, std::optional<std::string> key = {}) {
  auto client = trusting_client();
  return live_fetch(s, key, client);
}

// A port nobody listens on: bound once by us, then let go.
int refused_port() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  close(fd);
  return ntohs(a.sin_port);
}

// The headers the echo path saw, by exact name.
std::vector<std::string> received(const json::Value& echo, std::string_view name) {
  std::vector<std::string> values;
  for (const json::Value& pair : *echo.find("headers")->as_array()) {
    const auto& items = *pair.as_array();
    if (*items[0].as_string() == name) values.push_back(*items[1].as_string());
  }
  return values;
}

TEST(LiveHttp, StatusesAndTheirTexts) {
  const std::string host = https_host();
  struct Case {
    std::string path, response;
    std::expected<json::Value, std::string> expected;
  };
  const Case cases[] = {
      {"/json", "json", *json::parse(R"({"n":5,"list":[1,2]})")},
      {"/status/401", "json", std::unexpected(host + " rejected the API key (401)")},
      {"/status/403", "text", std::unexpected(host + " rejected the API key (403)")},
      {"/status/404", "json", std::unexpected(host + " says not found (404) \xE2\x80\x94 check the details")},
      {"/status/429", "json",
       std::unexpected(host + " is rate-limiting (429) \xE2\x80\x94 try a longer refresh interval")},
      {"/status/502", "json", std::unexpected(host + " answered with error 502")},
      {"/status/204", "json", std::unexpected(host + " didn't answer with JSON")},
      {"/status/200", "status", json::Value("Up")},
      {"/redirect?code=302&to=/status/200", "status", json::Value("Up")},
      {"/status/404", "status", json::Value("Error 404")},
      {"/status/503", "status", json::Value("Down \xC2\xB7 503")},
  };
  for (const Case& c : cases) EXPECT_EQ(fetch(spec(https_url(c.path), c.response)), c.expected) << c.path;
}

TEST(LiveHttp, RefusedPortAndUntrustedCertificate) {
  const int port = refused_port();
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/json";
  EXPECT_EQ(fetch(spec(url)).error(), "Can't reach 127.0.0.1:" + std::to_string(port));
  EXPECT_EQ(*fetch(spec(url, "status")), json::Value("Down \xC2\xB7 no answer"));
  // Verification stays on: without the test's authority the same server is not trusted.
  platform::CurlHttpClient system_roots;
  EXPECT_EQ(live_fetch(spec(https_url("/json")), {}, system_roots).error(), "Can't reach " + https_host());
}

TEST(LiveHttp, GzipIsAnnouncedAndDecoded) {
  EXPECT_EQ(*fetch(spec(http_url("/gzip"))), *json::parse(R"({"n":6,"packed":true})"));
}

TEST(LiveHttp, BodyIsCutAtTheCap) {
  EXPECT_EQ(fetch(spec(http_url("/big"))).error(), "127.0.0.1:" + std::to_string(servers.http) +
                                                       " didn't answer with JSON");
  auto client = trusting_client();
  HttpRequest r;
  r.url = http_url("/big");
  r.deadline = std::chrono::steady_clock::now() + 10s;
  r.max_body = 2'097'152;
  auto answer = client.send(r);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(answer->body.size(), 2'097'152u);
  EXPECT_TRUE(answer->body_cut);
  EXPECT_FALSE(answer->body_error);
}

TEST(LiveHttp, SlowAnswers) {
  auto client = trusting_client();
  HttpRequest r;
  r.max_body = 1000;
  r.url = http_url("/slow-head");
  r.deadline = std::chrono::steady_clock::now() + 1s;
  EXPECT_FALSE(client.send(r));  // no head in time: no answer at all

  r.url = http_url("/slow-body");
  r.deadline = std::chrono::steady_clock::now() + 1s;
  auto answer = client.send(r);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  EXPECT_TRUE(answer->body_error);
  EXPECT_EQ(answer->body, "{\"n\": ");

  // The whole request's 10 s pass while the body is still coming.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(fetch(spec(http_url("/slow-body?seconds=14"))).error(),
            "127.0.0.1:" + std::to_string(servers.http) + " sent an unreadable answer");
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, 9s);
  EXPECT_LT(took, 13s);
}

TEST(LiveHttp, StatusModeDoesNotWaitForTheBody) {
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(*fetch(spec(http_url("/slow-body?seconds=5"), "status")), json::Value("Up"));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);
}

TEST(LiveHttp, AuthenticationAsTheServerReceivesIt) {
  LiveSpec bearer = spec(https_url("/echo"));
  auto echo = fetch(bearer, "tok-1");
  ASSERT_TRUE(echo) << echo.error();
  EXPECT_EQ(received(*echo, "Authorization"), std::vector<std::string>{"Bearer tok-1"});
  EXPECT_EQ(received(*echo, "User-Agent"), std::vector<std::string>{"Kestrova"});
  EXPECT_EQ(received(*echo, "Accept"), std::vector<std::string>{"application/json, application/vnd.api+json"});

  LiveSpec basic = spec(https_url("/echo"));
  basic.auth_basic = "{key_user}:{key_secret}";
  echo = fetch(basic, "user:pa ss");
  ASSERT_TRUE(echo);
  EXPECT_EQ(received(*echo, "Authorization"), std::vector<std::string>{"Basic dXNlcjpwYSBzcw=="});

  LiveSpec query = spec(https_url("/echo?a=1"));
  query.auth_query = "api key";
  echo = fetch(query, "k/1 2");
  ASSERT_TRUE(echo);
  EXPECT_EQ(*echo->find("path")->as_string(), "/echo?a=1&api+key=k%2F1+2");
  EXPECT_TRUE(received(*echo, "Authorization").empty());

  LiveSpec header = spec(https_url("/echo"));
  header.auth_header = "accept";  // differs from Accept in case only: both go out
  echo = fetch(header, "k-3");
  ASSERT_TRUE(echo);
  EXPECT_EQ(received(*echo, "accept"), std::vector<std::string>{"k-3"});
  EXPECT_EQ(received(*echo, "Accept"), std::vector<std::string>{"application/json, application/vnd.api+json"});
}

TEST(LiveHttp, MethodAndBody) {
  LiveSpec post = spec(http_url("/echo"));
  post.method = "put";
  post.body = R"({"a":"{{date-0}}"})";
  auto echo = fetch(post);
  ASSERT_TRUE(echo);
  EXPECT_EQ(*echo->find("method")->as_string(), "PUT");
  EXPECT_TRUE(echo->find("body")->as_string()->starts_with(R"({"a":"20)"));
  EXPECT_EQ(received(*echo, "Content-Type"), std::vector<std::string>{"application/json"});
  EXPECT_TRUE(received(*echo, "Expect").empty());

  LiveSpec see_other = spec(http_url("/redirect?code=303&to=/echo"));
  see_other.method = "POST";
  see_other.body = "{}";
  echo = fetch(see_other);
  ASSERT_TRUE(echo);
  EXPECT_EQ(*echo->find("method")->as_string(), "GET");
  EXPECT_EQ(*echo->find("body")->as_string(), "");
}

TEST(LiveHttp, RedirectsKeepTheKeyWithinItsOrigin) {
  // Same origin, by a relative and by an absolute Location: the key goes along.
  for (const std::string& to : {std::string("/echo"), https_url("/echo")}) {
    LiveSpec s = spec(https_url("/redirect?code=307&to=" + to));
    s.auth_header = "X-Api-Key";
    auto echo = fetch(s, "k-same");
    ASSERT_TRUE(echo) << to;
    EXPECT_EQ(received(*echo, "X-Api-Key"), std::vector<std::string>{"k-same"}) << to;
  }
  // Another scheme and port: nothing of the key arrives, in any of the three places.
  const std::string other = http_url("/echo");
  LiveSpec bearer = spec(https_url("/redirect?code=302&to=" + other));
  auto echo = fetch(bearer, "k-bearer");
  ASSERT_TRUE(echo);
  EXPECT_TRUE(received(*echo, "Authorization").empty());
  EXPECT_EQ(received(*echo, "User-Agent"), std::vector<std::string>{"Kestrova"});

  LiveSpec custom = spec(https_url("/redirect?code=308&to=" + other));
  custom.auth_header = "X-Api-Key";
  echo = fetch(custom, "k-header");
  ASSERT_TRUE(echo);
  EXPECT_TRUE(received(*echo, "X-Api-Key").empty());

  LiveSpec query = spec(https_url("/redirect?code=301&to=" + other));
  query.auth_query = "key";
  echo = fetch(query, "k-query");
  ASSERT_TRUE(echo);
  EXPECT_EQ(*echo->find("path")->as_string(), "/echo");

  // Never to plain http at all with a key.
  EXPECT_EQ(fetch(spec(http_url("/echo")), "k").error(), "The URL must start with https:// to send an API key");
}

// An imported preset snippet's key is saved for the address its editor showed, the preset's; the check in the
// editor and the refresh then read it for a snippet's address and send the request. Whatever address a snippet
// under that key id names, the key arrives only at the saved origin: not at another port of the same host, nor
// through the saved origin written in as credentials, a fragment, a query or a date placeholder, nor after a
// redirect from the saved origin.
TEST(LiveHttp, AStoredKeyReachesOnlyTheOriginItWasSavedFor) {
  testing::FakeSecrets store;
  ASSERT_TRUE(set_live_key("live-1", "sk-preset", store, https_url("/v1/balance")));
  auto client = trusting_client();
  const std::string saved = https_host();
  const std::string other = "127.0.0.1:" + std::to_string(servers.https2);
  struct Case {
    std::string url;
    bool refused;  // refused before any request, else answered without the key
  };
  const Case cases[] = {
      {"https://" + other + "/echo", true},
      {"https://" + saved + "@" + other + "/echo", true},
      {"https://" + other + "#@" + saved + "/echo", true},
      {"https://" + other + "?@" + saved + "/echo", true},
      {"https://" + other + "/echo?via=https://" + saved, true},
      {"https://" + other + "{{date-0}}@" + saved + "/echo", false},
      {"https://" + saved + ":" + std::to_string(servers.https2) + "/echo", true},
      {https_url("/redirect?code=307&to=https://" + other + "/echo"), false},
  };
  const auto run = [&](const std::string& url) {
    json::Writer w(false);
    w.begin_object();
    w.key("url");
    w.string(url);
    w.key("json_path");
    w.string("");
    w.key("key_id");
    w.string("live-1");
    w.end_object();
    return test_live_spec_blocking(w.take(), std::nullopt, client, store);
  };

  const LiveTestResult own = run(https_url("/echo"));
  ASSERT_FALSE(own.error) << *own.error;
  EXPECT_EQ(received(own.raw, "Authorization"), std::vector<std::string>{"Bearer sk-preset"});
  for (const Case& c : cases) {
    const LiveTestResult result = run(c.url);
    if (result.error) {
      EXPECT_TRUE(c.refused) << c.url << ": " << *result.error;
      EXPECT_NE(result.error->find("is not sent to"), std::string::npos) << c.url << ": " << *result.error;
      continue;
    }
    EXPECT_FALSE(c.refused) << c.url;
    // Whichever server answered, a key arrives only at the saved one.
    const bool at_saved = result.raw.find("port")->as_uint() && *result.raw.find("port")->as_uint() ==
                                                                     static_cast<std::uint64_t>(servers.https);
    EXPECT_TRUE(at_saved || received(result.raw, "Authorization").empty()) << c.url;
  }
  EXPECT_EQ(store.stored.at("live-1@origin"), "https://" + saved);
}

TEST(LiveHttp, TooManyRedirects) {
  // Six hops before the answer: one more than allowed.
  std::string url = https_url("/json");
  for (int i = 0; i < 6; ++i) {
    std::string encoded;
    for (char c : url) {
      if (c == '?' || c == '&' || c == '=' || c == '%' || c == ':' || c == '/') {
        char buf[4];
        std::snprintf(buf, sizeof buf, "%%%02X", static_cast<unsigned char>(c));
        encoded += buf;
      } else {
        encoded += c;
      }
    }
    url = https_url("/redirect?code=302&to=" + encoded);
  }
  EXPECT_EQ(fetch(spec(url)).error(), "Can't reach " + https_host());
}

// An application handle with a configuration and live values whose requests go out over libcurl.
class CurlApp : public testing::NullApp {
 public:
  explicit CurlApp(AppConfig config) {
    states().config = std::make_unique<ConfigState>(std::move(config));
    states().live = std::make_unique<LiveState>();
  }
  ~CurlApp() override { wait_for_live_fetches(*states().live); }
  HttpClient& http() override { return client_; }

 private:
  platform::CurlHttpClient client_;
};

// The first refresh of forty snippets of the loopback host whose addresses never answer, and a good one of the
// same host queued last: once the host's first full tries go unanswered the addresses still waiting get quick
// tries, so the good value is in within seconds. First come, first served, four at a time for 10 s each, it
// would be in after 100 s.
TEST(LiveHttp, AGoodAddressIsNotHeldBehindDeadOnesOfItsHost) {
  Page page;
  page.id = "p";
  const auto add = [&](std::string id, std::string path) {
    Snippet s;
    s.id = std::move(id);
    s.content_type = "live";
    s.content = R"({"url":")" + http_url(path) + R"(","json_path":"n"})";
    page.snippets.push_back(std::move(s));
  };
  constexpr int kDead = 40;
  for (int i = 0; i < kDead; ++i) add("d" + std::to_string(i), "/hang?i=" + std::to_string(i));
  add("good", "/json");
  AppConfig config;
  config.pages.push_back(std::move(page));
  CurlApp app(std::move(config));
  LiveState& state = *app.states().live;
  const auto entry = [&](const std::string& id) {
    return state.value.with([&](LiveValues& v) { return v.entries.at(id); });
  };

  const auto start = std::chrono::steady_clock::now();
  set_live_enabled(app, true);
  while (entry("good").loading && std::chrono::steady_clock::now() - start < 30s)
    std::this_thread::sleep_for(50ms);
  const LiveEntry good = entry("good");
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);

  // From here the dead addresses hang up at once, and their full tries, one at a time, end quickly.
  auto client = trusting_client();
  HttpRequest release;
  release.url = http_url("/release");
  release.deadline = std::chrono::steady_clock::now() + 10s;
  release.max_body = 100;
  ASSERT_EQ(client.send(release).value().status, 204);

  EXPECT_FALSE(good.loading) << "the good value was still loading after " << took.count() << " ms";
  EXPECT_EQ(good.value, json::Value(5)) << (good.error ? *good.error : "");
  wait_for_live_fetches(state);
  const std::string unreached = "Can't reach 127.0.0.1:" + std::to_string(servers.http);
  for (int i = 0; i < kDead; ++i) {
    const LiveEntry dead = entry("d" + std::to_string(i));
    EXPECT_FALSE(dead.loading) << i;
    EXPECT_EQ(dead.error, unreached) << i;
  }
}

}  // namespace
}  // namespace kestrova

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <live_http_server.py>\n", argv[0]);
    return 2;
  }
  kestrova::server_script = argv[1];
  ::testing::AddGlobalTestEnvironment(new kestrova::ServerEnvironment);
  return RUN_ALL_TESTS();
}
