// The live request against a scripted HTTP client: address rules, headers and authentication, bodies, the
// three response modes with their texts, redirects and the key, date placeholders.
#include <gtest/gtest.h>

#include "fake_http.hpp"
#include "live/live_fetch.hpp"
#include "live/live_spec.hpp"

namespace kestrova {
namespace {

using testing::FakeHttp;
using testing::header;
using namespace std::chrono;

constexpr year_month_day kToday{year(2026), month(3), day(1)};

LiveSpec spec_for(std::string url) {
  LiveSpec s;
  s.url = std::move(url);
  s.json_path = "n";
  return s;
}

struct Fetch {
  FakeHttp http;
  std::expected<json::Value, std::string> run(const LiveSpec& spec, std::optional<std::string> key = {}) {
    return live_fetch(spec, key, http, kToday);
  }
  HttpRequest only_request() {
    auto all = http.requests();
    EXPECT_EQ(all.size(), 1u);
    return all.empty() ? HttpRequest{} : all.front();
  }
};

FakeHttp::Handler always(int status, std::string body = {}) {
  return [=](const HttpRequest&) { return FakeHttp::answer(status, body); };
}

TEST(LiveHost, Text) {
  EXPECT_EQ(live_host_text("https://api.example.com/v1?x#y"), "api.example.com");
  EXPECT_EQ(live_host_text("http://127.0.0.1:8080/status"), "127.0.0.1:8080");
  EXPECT_EQ(live_host_text("https://user:secret@api.example.com:8443/x"), "api.example.com:8443");
  EXPECT_EQ(live_host_text("https://a.example?q=1"), "a.example");
  EXPECT_EQ(live_host_text("https://a.example://b"), "a.example");
  EXPECT_EQ(live_host_text("no-scheme/path"), "no-scheme");
  EXPECT_EQ(live_host_text("https://"), "");
}

TEST(LiveFetch, AddressMustBeWeb) {
  for (const char* url : {"HTTPS://a.example/", "", "a.example/x", "ftp://a.example/", " https://a.example"}) {
    Fetch f;
    f.http.handler = always(200, "1");
    auto r = f.run(spec_for(url));
    ASSERT_FALSE(r) << url;
    EXPECT_EQ(r.error(), "The URL must start with https://") << url;
    EXPECT_TRUE(f.http.requests().empty()) << url;
  }
  Fetch plain;
  plain.http.handler = always(200, "7");
  EXPECT_EQ(*plain.run(spec_for("http://lan.example/status")), json::Value(7));
}

TEST(LiveFetch, TransportFailureNamesTheHost) {
  Fetch f;  // no route: every request fails before an answer
  EXPECT_EQ(f.run(spec_for("https://api.example.com:444/x")).error(), "Can't reach api.example.com:444");
  EXPECT_EQ(f.run(spec_for("https://")).error(), "Can't reach ");
}

TEST(LiveFetch, FixedHeadersAndTheRequest) {
  Fetch f;
  f.http.handler = always(200, "{}");
  LiveSpec s = spec_for("https://a.example/x?from={{date-7}}");
  s.method = "get";
  s.body = R"({"d":"{{date-0}}"})";
  ASSERT_TRUE(f.run(s));
  HttpRequest r = f.only_request();
  EXPECT_EQ(r.method, "GET");
  EXPECT_EQ(r.url, "https://a.example/x?from=2026-02-22");
  EXPECT_FALSE(r.body);  // never with GET
  ASSERT_EQ(r.headers.size(), 2u);
  EXPECT_EQ(*header(r, "User-Agent"), "Kestrova");
  EXPECT_EQ(*header(r, "Accept"), "application/json, application/vnd.api+json");
  EXPECT_TRUE(r.accept_gzip);
  EXPECT_EQ(r.max_body, 2'097'152u);
  EXPECT_LE(r.deadline - steady_clock::now(), seconds(10));
}

TEST(LiveFetch, BodyOnlyBesideAMethodOtherThanGet) {
  Fetch f;
  f.http.handler = always(200, "{}");
  LiveSpec s = spec_for("https://a.example/q");
  s.method = "post";
  s.body = R"( {"since":"{{date-1}}"} )";
  ASSERT_TRUE(f.run(s));
  HttpRequest r = f.only_request();
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.body, R"( {"since":"2026-02-28"} )");
  EXPECT_EQ(*header(r, "Content-Type"), "application/json");

  Fetch blank;
  blank.http.handler = always(200, "{}");
  s.body = "  \n";
  ASSERT_TRUE(blank.run(s));
  r = blank.only_request();
  EXPECT_FALSE(r.body);
  EXPECT_EQ(header(r, "Content-Type"), nullptr);
}

TEST(LiveFetch, AuthenticationForms) {
  struct Case {
    std::optional<std::string> basic, query, header_name;
    std::string key;
    std::string expect_header_name, expect_header_value, expect_url;
  };
  const std::string base = "https://a.example/x";
  const Case cases[] = {
      {{}, {}, {}, "tok", "Authorization", "Bearer tok", base},
      {"{key_user}:{key_secret}", {}, {}, "u:p", "Authorization", "Basic dTpw", base},
      {"{key_user}:{key_secret}", {}, {}, "user", "Authorization", "Basic dXNlcjo=", base},
      {" {key_user}:{key_secret} ", {}, {}, "a:b:c", "Authorization", "Basic YTpiOmM=", base},
      {"{key}:X", "q", {}, "k", "Authorization", "Basic azpY", base},
      {"fixed", {}, {}, "k", "Authorization", "Basic Zml4ZWQ=", base},
      {"   ", "api key", {}, "a b/c+", "", "", base + "?api+key=a+b%2Fc%2B"},
      {{}, " token ", "X-Ignored", "k~", "", "", base + "?token=k%7E"},
      {{}, {}, " X-Api-Key ", "k", "X-Api-Key", "k", base},
      {{}, {}, "  ", "k", "Authorization", "Bearer k", base},
  };
  for (const Case& c : cases) {
    Fetch f;
    f.http.handler = always(200, "1");
    LiveSpec s = spec_for(base);
    s.auth_basic = c.basic;
    s.auth_query = c.query;
    s.auth_header = c.header_name;
    ASSERT_TRUE(f.run(s, c.key)) << c.key;
    HttpRequest r = f.only_request();
    EXPECT_EQ(r.url, c.expect_url) << c.key;
    if (c.expect_header_name.empty()) {
      EXPECT_EQ(header(r, "Authorization"), nullptr) << c.key;
      EXPECT_EQ(r.headers.size(), 2u) << c.key;
    } else {
      ASSERT_NE(header(r, c.expect_header_name), nullptr) << c.key;
      EXPECT_EQ(*header(r, c.expect_header_name), c.expect_header_value) << c.key;
      EXPECT_EQ(r.headers.size(), 3u) << c.key;
    }
  }
}

TEST(LiveFetch, QueryKeyJoinsAnExistingQuery) {
  Fetch f;
  f.http.handler = always(200, "1");
  LiveSpec s = spec_for("https://a.example/x?a=1#frag");
  s.auth_query = "key";
  ASSERT_TRUE(f.run(s, "k"));
  EXPECT_EQ(f.only_request().url, "https://a.example/x?a=1&key=k#frag");
}

TEST(LiveFetch, EmptyKeyIsNoKey) {
  Fetch f;
  f.http.handler = always(200, "1");
  LiveSpec s = spec_for("http://a.example/x");  // plain http is fine without a key
  s.auth_basic = "{key}";
  s.auth_query = "q";
  s.auth_header = "X-Key";
  ASSERT_TRUE(f.run(s, ""));
  HttpRequest r = f.only_request();
  EXPECT_EQ(r.url, "http://a.example/x");
  EXPECT_EQ(r.headers.size(), 2u);
}

TEST(LiveFetch, HeaderReplacementRules) {
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, std::string>> expected;
  };
  const Case cases[] = {
      {"Accept", {{"User-Agent", "Kestrova"}, {"Accept", "k"}}},
      {"User-Agent", {{"Accept", "application/json, application/vnd.api+json"}, {"User-Agent", "k"}}},
      {"accept",
       {{"User-Agent", "Kestrova"}, {"Accept", "application/json, application/vnd.api+json"}, {"accept", "k"}}},
      // Replaced by the body's own type, so the key is not sent.
      {"Content-Type",
       {{"User-Agent", "Kestrova"},
        {"Accept", "application/json, application/vnd.api+json"},
        {"Content-Type", "application/json"}}},
  };
  for (const Case& c : cases) {
    Fetch f;
    f.http.handler = always(200, "1");
    LiveSpec s = spec_for("https://a.example/");
    s.auth_header = c.name;
    s.method = "POST";
    s.body = "{}";
    ASSERT_TRUE(f.run(s, "k"));
    std::vector<std::pair<std::string, std::string>> got;
    for (const HttpHeader& h : f.only_request().headers)
      if (h.name != "Content-Type" || c.name == "Content-Type") got.emplace_back(h.name, h.value);
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

TEST(LiveFetch, RefusedBeforeAnyRequest) {
  struct Case {
    std::string url;
    std::optional<std::string> method, header_name;
    std::string key;
    std::string text;
  };
  const Case cases[] = {
      {"http://a.example/", {}, {}, "k", "The URL must start with https:// to send an API key"},
      {"https://a.example/", "GET X", {}, "", "The HTTP method isn't valid \u2014 use a word such as GET or POST"},
      {"https://a.example/", "G\r\nET", {}, "", "The HTTP method isn't valid \u2014 use a word such as GET or POST"},
      {"https://a.example/", {}, "X-Key:", "k",
       "The API key's header name isn't valid \u2014 use letters, digits and dashes"},
      {"https://a.example/", {}, "X Key", "k",
       "The API key's header name isn't valid \u2014 use letters, digits and dashes"},
      {"https://a.example/", {}, "X-Key", "k\r\nHost: evil", "The API key can't hold a line break or a NUL character"},
      {"https://a.example/", {}, {}, std::string("k\0x", 3), "The API key can't hold a line break or a NUL character"},
  };
  for (const Case& c : cases) {
    Fetch f;
    f.http.handler = always(200, "1");
    LiveSpec s = spec_for(c.url);
    s.method = c.method;
    s.auth_header = c.header_name;
    s.response = "status";  // refused in every mode, the status mode included
    auto r = f.run(s, c.key);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error(), c.text);
    EXPECT_TRUE(f.http.requests().empty()) << c.text;
  }
}

TEST(LiveFetch, StatusMode) {
  struct Case {
    int status;  // 0: no answer
    const char* value;
  };
  const Case cases[] = {{200, "Up"}, {204, "Up"}, {399, "Up"},
                        {401, "Error 401"}, {404, "Error 404"}, {499, "Error 499"},
                        {500, "Down \xC2\xB7 500"}, {503, "Down \xC2\xB7 503"}, {0, "Down \xC2\xB7 no answer"}};
  for (const Case& c : cases) {
    Fetch f;
    if (c.status != 0) f.http.handler = always(c.status, "not read");
    LiveSpec s = spec_for("https://a.example/");
    s.response = "status";
    auto r = f.run(s);
    ASSERT_TRUE(r) << c.status;
    EXPECT_EQ(*r, json::Value(c.value)) << c.status;
    if (c.status != 0) {
      EXPECT_FALSE(f.only_request().wants_body(c.status, false));
    }
  }
}

TEST(LiveFetch, JsonAndTextModeOutcomes) {
  struct Case {
    const char* response;  // the live spec's response field, "" for none
    int status;
    std::string body;
    std::expected<json::Value, std::string> expected;
  };
  const std::string deep = std::string(200, '[') + std::string(200, ']');
  const Case cases[] = {
      {"", 200, R"( {"n":1} )", json::Value(json::Object{{"n", 1}})},
      {"", 200, "null", json::Value()},
      {"", 200, "", std::unexpected("a.example didn't answer with JSON")},
      {"", 200, "{} {}", std::unexpected("a.example didn't answer with JSON")},
      {"", 200, deep, std::unexpected("a.example didn't answer with JSON")},
      {"TEXT", 200, "12", json::Value(12)},
      {"", 200, "\"\xFF\"", std::unexpected("a.example sent an unreadable answer")},
      {"text", 200, "\xE2\x82", std::unexpected("a.example sent an unreadable answer")},
      {"text", 200, " 1,5 ", json::Value(15.0)},
      {"text", 200, "v1.2 ok", json::Value("v1.2 ok")},
      {"", 401, "", std::unexpected("a.example rejected the API key (401)")},
      {"", 403, "", std::unexpected("a.example rejected the API key (403)")},
      {"", 404, "", std::unexpected("a.example says not found (404) \xE2\x80\x94 check the details")},
      {"", 429, "", std::unexpected("a.example is rate-limiting (429) \xE2\x80\x94 try a longer refresh interval")},
      {"text", 500, "", std::unexpected("a.example answered with error 500")},
      {"", 418, "", std::unexpected("a.example answered with error 418")},
  };
  for (const Case& c : cases) {
    Fetch f;
    f.http.handler = always(c.status, c.body);
    LiveSpec s = spec_for("https://a.example/x");
    if (*c.response) s.response = c.response;
    EXPECT_EQ(f.run(s), c.expected) << c.status << " " << c.body;
  }
}

TEST(LiveFetch, BodyThatBrokeOffIsUnreadable) {
  Fetch f;
  f.http.handler = [](const HttpRequest&) {
    HttpResponse r = FakeHttp::answer(200, "{\"n\":");
    r.body_error = "timed out";
    return r;
  };
  EXPECT_EQ(f.run(spec_for("https://a.example/")).error(), "a.example sent an unreadable answer");
}

// Answers by address: the redirect chain of a test.
FakeHttp::Handler routes(std::map<std::string, std::pair<int, std::string>> table) {
  return [table](const HttpRequest& r) -> std::expected<HttpResponse, std::string> {
    auto it = table.find(r.url);
    if (it == table.end()) return std::unexpected(std::string("no route"));
    HttpResponse answer = FakeHttp::answer(it->second.first);
    if (it->second.first >= 300 && it->second.first < 400) answer.redirect_url = it->second.second;
    else answer.body = it->second.second;
    return answer;
  };
}

TEST(LiveFetch, RedirectsKeepTheKeyWithItsOrigin) {
  Fetch f;
  f.http.handler = routes({{"https://a.example/1", {302, "https://A.example:443/2"}},
                           {"https://A.example:443/2", {307, "https://b.example/3"}},
                           {"https://b.example/3", {308, "https://a.example/4"}},
                           {"https://a.example/4", {200, "5"}}});
  LiveSpec s = spec_for("https://a.example/1");
  s.auth_header = "X-Api-Key";
  EXPECT_EQ(*f.run(s, "secret"), json::Value(5));
  auto all = f.http.requests();
  ASSERT_EQ(all.size(), 4u);
  ASSERT_NE(header(all[0], "X-Api-Key"), nullptr);
  ASSERT_NE(header(all[1], "X-Api-Key"), nullptr);  // same scheme, host and port
  EXPECT_EQ(*header(all[1], "X-Api-Key"), "secret");
  EXPECT_EQ(header(all[2], "X-Api-Key"), nullptr);  // another host: gone
  EXPECT_EQ(header(all[3], "X-Api-Key"), nullptr);  // and not back
  EXPECT_EQ(*header(all[3], "User-Agent"), "Kestrova");
}

TEST(LiveFetch, RedirectToAnotherPortOrSchemeDropsAuthorization) {
  for (const char* target : {"https://a.example:8443/2", "http://a.example/2"}) {
    Fetch f;
    f.http.handler = routes({{"https://a.example/1", {301, target}}, {target, {200, "1"}}});
    LiveSpec s = spec_for("https://a.example/1");
    ASSERT_TRUE(f.run(s, "tok")) << target;
    auto all = f.http.requests();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(*header(all[0], "Authorization"), "Bearer tok");
    EXPECT_EQ(header(all[1], "Authorization"), nullptr) << target;
  }
}

TEST(LiveFetch, RedirectMethodsAndLimits) {
  Fetch f;
  f.http.handler = routes({{"https://a.example/post", {303, "https://a.example/get"}},
                           {"https://a.example/get", {200, "1"}}});
  LiveSpec s = spec_for("https://a.example/post");
  s.method = "POST";
  s.body = "{}";
  ASSERT_TRUE(f.run(s));
  auto all = f.http.requests();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[1].method, "GET");
  EXPECT_FALSE(all[1].body);
  EXPECT_EQ(header(all[1], "Content-Type"), nullptr);

  Fetch kept;
  kept.http.handler = routes({{"https://a.example/post", {307, "https://a.example/get"}},
                              {"https://a.example/get", {200, "1"}}});
  ASSERT_TRUE(kept.run(s));
  EXPECT_EQ(kept.http.requests()[1].method, "POST");
  EXPECT_EQ(kept.http.requests()[1].body, "{}");

  std::map<std::string, std::pair<int, std::string>> chain;
  for (int i = 0; i < 6; ++i)
    chain["https://a.example/" + std::to_string(i)] = {302, "https://a.example/" + std::to_string(i + 1)};
  chain["https://a.example/6"] = {200, "1"};
  Fetch five;
  five.http.handler = routes(chain);
  EXPECT_EQ(five.run(spec_for("https://a.example/1")), json::Value(1));  // five redirects
  Fetch six;
  six.http.handler = routes(chain);
  EXPECT_EQ(six.run(spec_for("https://a.example/0")).error(), "Can't reach a.example");

  Fetch elsewhere;
  elsewhere.http.handler = routes({{"https://a.example/", {302, "file:///etc/passwd"}}});
  EXPECT_EQ(elsewhere.run(spec_for("https://a.example/")).error(), "Can't reach a.example");

  Fetch up;
  up.http.handler = routes({{"https://a.example/", {302, "https://a.example/ok"}}, {"https://a.example/ok", {200, ""}}});
  LiveSpec status = spec_for("https://a.example/");
  status.response = "status";
  EXPECT_EQ(*up.run(status), json::Value("Up"));
}

TEST(DatePlaceholders, Table) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"{{date-0}}", "2026-03-01"},
      {"{{date-7}}", "2026-02-22"},
      {"{{date--1}}", "2026-03-02"},
      {"{{date-+3}}", "2026-02-26"},
      {"{{date-007}}", "2026-02-22"},
      {"{{date-365}}", "2025-03-01"},
      {"a{{date-1}}b{{date-2}}c", "a2026-02-28b2026-02-27c"},
      {"{{date-}}", "{{date-}}"},
      {"{{date- 1}}", "{{date- 1}}"},
      {"{{date-ab}}", "{{date-ab}}"},
      {"{{date-+}}", "{{date-+}}"},
      {"{{date--}}", "{{date--}}"},
      {"{{date-99999999999999999999}}", "{{date-99999999999999999999}}"},
      {"{{date-9223372036854775807}}", "{{date-9223372036854775807}}"},
      {"{{date--9223372036854775808}}", "{{date--9223372036854775808}}"},
      {"{{date-1", "{{date-1"},
      {"{{date-{{date-1}}", "{{date-2026-02-28"},
      {"{{DATE-1}}", "{{DATE-1}}"},
  };
  for (const Case& c : cases) EXPECT_EQ(expand_date_placeholders(c.text, kToday), c.expected) << c.text;
}

}  // namespace
}  // namespace kestrova
