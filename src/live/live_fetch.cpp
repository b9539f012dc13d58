// A live specification's request: its date placeholders and query filled in, redirects followed (five at most;
// the headers that carry the key dropped once one leaves the origin), and the answer read as JSON within 2 MiB.
#include "live/live_fetch.hpp"

#include <charconv>
#include <cstdio>
#include <ctime>
#include <tuple>
#include <vector>

#include "lib/base64.hpp"
#include "lib/http_client.hpp"
#include "lib/secret_store.hpp"
#include "lib/text.hpp"
#include "live/live_extract.hpp"
#include "live/live_spec.hpp"

namespace kestrova {

namespace {

constexpr std::size_t kMaxBody = 2'097'152;
constexpr int kMaxRedirects = 5;
constexpr std::string_view kAccept = "application/json, application/vnd.api+json";

enum class Mode { json, text, status };

char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool starts_with_web_scheme(std::string_view url) { return url.starts_with("https://") || url.starts_with("http://"); }

// RFC 9110 token characters, for methods and header names.
bool is_token(std::string_view s) {
  if (s.empty()) return false;
  for (unsigned char c : s) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
    if (!ok) return false;
  }
  return true;
}

bool is_safe_header_value(std::string_view s) { return s.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos; }

// Setting a header replaces one of exactly that name, except for "x-" names, which add up.
void set_header(std::vector<HttpHeader>& headers, std::string_view name, std::string value) {
  if (!name.starts_with("x-") && !name.starts_with("X-")) std::erase_if(headers, [&](const HttpHeader& h) { return h.name == name; });
  headers.push_back({std::string(name), std::move(value)});
}

// application/x-www-form-urlencoded: letters, digits and *-._ as they are, a blank as "+", the rest %XX.
std::string form_encode(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
        c == '.' || c == '_') {
      out.push_back(static_cast<char>(c));
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    }
  }
  return out;
}

// The pair joins the query before any fragment: "&" after an existing query, "?" to open one.
std::string with_query_pair(std::string_view url, std::string_view pair) {
  const std::size_t scheme_end = url.find("://");
  const std::size_t hash = url.find('#', scheme_end == std::string_view::npos ? 0 : scheme_end + 3);
  std::string_view head = url.substr(0, hash);
  std::string_view fragment = hash == std::string_view::npos ? std::string_view{} : url.substr(hash);
  std::string out(head);
  const std::size_t question = head.find('?');
  if (question == std::string_view::npos) out.push_back('?');
  else if (question + 1 < head.size()) out.push_back('&');
  out.append(pair).append(fragment);
  return out;
}

using Origin = std::tuple<std::string, std::string, std::string>;  // scheme, host, port

Origin origin_of(std::string_view url) {
  std::string scheme;
  const std::size_t sep = url.find("://");
  std::string_view rest = url;
  if (sep != std::string_view::npos) {
    for (char c : url.substr(0, sep)) scheme.push_back(ascii_lower(c));
    rest = url.substr(sep + 3);
  }
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string_view host = authority;
  std::string_view port;
  if (authority.starts_with('[')) {
    const std::size_t close = authority.find(']');
    host = authority.substr(0, close == std::string_view::npos ? authority.size() : close + 1);
    if (close != std::string_view::npos && close + 1 < authority.size() && authority[close + 1] == ':')
      port = authority.substr(close + 2);
  } else if (const std::size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  std::string lower_host;
  for (char c : host) lower_host.push_back(ascii_lower(c));
  std::string port_text(port);
  if (port_text.empty()) port_text = scheme == "https" ? "443" : scheme == "http" ? "80" : "";
  return {scheme, lower_host, port_text};
}

bool is_redirect_status(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::string format_date(std::chrono::year_month_day d) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                static_cast<unsigned>(d.day()));
  return buf;
}

std::chrono::year_month_day local_today() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return std::chrono::year_month_day{std::chrono::year(tm.tm_year + 1900),
                                     std::chrono::month(static_cast<unsigned>(tm.tm_mon + 1)),
                                     std::chrono::day(static_cast<unsigned>(tm.tm_mday))};
}

// The date of "{{date-N}}", or none when N is malformed or the date lies outside years 0 to 9999.
std::optional<std::string> date_for(std::string_view n, std::chrono::year_month_day today) {
  std::string_view digits = n;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return std::nullopt;
  for (char c : digits)
    if (c < '0' || c > '9') return std::nullopt;
  std::int64_t value = 0;
  // The sign goes with the digits so that the most negative 64-bit number still fits.
  std::string signed_text = negative ? "-" + std::string(digits) : std::string(digits);
  if (std::from_chars(signed_text.data(), signed_text.data() + signed_text.size(), value).ec != std::errc{})
    return std::nullopt;
  // Beyond ten thousand years either way no date can be written; also keeps the arithmetic in range.
  constexpr std::int64_t kSpan = 3'700'000;
  if (value > kSpan || value < -kSpan) return std::nullopt;
  const std::chrono::year_month_day date{std::chrono::sys_days(today) - std::chrono::days(value)};
  if (!date.ok() || static_cast<int>(date.year()) < 0 || static_cast<int>(date.year()) > 9999) return std::nullopt;
  return format_date(date);
}

}  // namespace

std::string live_host_text(std::string_view url) {
  std::string_view host = url;
  if (const std::size_t sep = url.find("://"); sep != std::string_view::npos) {
    host = url.substr(sep + 3);
    if (const std::size_t next = host.find("://"); next != std::string_view::npos) host = host.substr(0, next);
  }
  host = host.substr(0, host.find_first_of("/?#"));
  // Credentials written into the address are never shown.
  if (const std::size_t at = host.rfind('@'); at != std::string_view::npos) host.remove_prefix(at + 1);
  return std::string(host);
}

std::string expand_date_placeholders(std::string_view text, std::chrono::year_month_day today) {
  static constexpr std::string_view kOpen = "{{date-";
  std::string out;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t open = text.find(kOpen, pos);
    if (open == std::string_view::npos) {
      out.append(text.substr(pos));
      return out;
    }
    out.append(text.substr(pos, open - pos));
    const std::size_t n_start = open + kOpen.size();
    const std::size_t close = text.find("}}", n_start);
    std::optional<std::string> date;
    if (close != std::string_view::npos) date = date_for(text.substr(n_start, close - n_start), today);
    if (date) {
      out.append(*date);
      pos = close + 2;
    } else {
      out.append(kOpen);
      pos = n_start;
    }
  }
}

std::expected<json::Value, std::string> live_fetch(const LiveSpec& spec, const std::optional<std::string>& key,
                                                   HttpClient& http, std::chrono::milliseconds timeout) {
  return live_fetch(spec, key, http, local_today(), timeout);
}

std::expected<json::Value, std::string> live_fetch(const LiveSpec& spec, const std::optional<std::string>& key,
                                                   HttpClient& http, std::chrono::year_month_day today,
                                                   std::chrono::milliseconds timeout) {
  const std::string host = live_host_text(spec.url);
  if (!starts_with_web_scheme(spec.url)) return std::unexpected(std::string("The URL must start with https://"));

  const auto deadline = std::chrono::steady_clock::now() + timeout;
  HttpRequest request;
  request.method = spec.method.value_or("GET");
  for (char& c : request.method) c = ascii_upper(c);
  if (!is_token(request.method))
    return std::unexpected(std::string("The HTTP method isn't valid \u2014 use a word such as GET or POST"));
  request.url = expand_date_placeholders(spec.url, today);

  const bool with_key = key && !key->empty();
  // A stored key never crosses the network in the clear.
  if (with_key && !spec.url.starts_with("https://"))
    return std::unexpected(std::string("The URL must start with https:// to send an API key"));

  set_header(request.headers, "User-Agent", "Kestrova");
  set_header(request.headers, "Accept", std::string(kAccept));

  // The headers that carry the key, dropped when a redirect leaves the origin.
  std::vector<std::string> credential_headers;
  if (with_key) {
    const auto present = [](const std::optional<std::string>& field) {
      return field && !trim_space(*field).empty();
    };
    if (present(spec.auth_basic)) {
      std::string credentials(trim_space(*spec.auth_basic));
      const std::size_t colon = key->find(':');
      const std::string user = key->substr(0, colon);
      const std::string secret = colon == std::string::npos ? std::string() : key->substr(colon + 1);
      auto replace_all = [&](std::string_view from, const std::string& to) {
        for (std::size_t at = credentials.find(from); at != std::string::npos; at = credentials.find(from, at + to.size()))
          credentials.replace(at, from.size(), to);
      };
      replace_all("{key_user}", user);
      replace_all("{key_secret}", secret);
      replace_all("{key}", *key);
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(credentials.data());
      set_header(request.headers, "Authorization", "Basic " + base64_encode({bytes, credentials.size()}));
      credential_headers.push_back("Authorization");
      wipe(credentials);
    } else if (present(spec.auth_query)) {
      request.url = with_query_pair(request.url, form_encode(trim_space(*spec.auth_query)) + "=" + form_encode(*key));
    } else if (present(spec.auth_header)) {
      const std::string name(trim_space(*spec.auth_header));
      if (!is_token(name))
        return std::unexpected(std::string("The API key's header name isn't valid \u2014 use letters, digits and dashes"));
      set_header(request.headers, name, *key);
      credential_headers.push_back(name);
    } else {
      set_header(request.headers, "Authorization", "Bearer " + *key);
      credential_headers.push_back("Authorization");
    }
  }

  if (spec.body && !trim_space(*spec.body).empty() && request.method != "GET") {
    set_header(request.headers, "Content-Type", "application/json");
    request.body = expand_date_placeholders(*spec.body, today);
  }

  for (const HttpHeader& h : request.headers) {
    if (!is_safe_header_value(h.value)) {
      for (HttpHeader& each : request.headers) wipe(each.value);
      wipe(request.url);
      return std::unexpected(std::string("The API key can't hold a line break or a NUL character"));
    }
  }

  const Mode mode = spec.response == "status" ? Mode::status : spec.response == "text" ? Mode::text : Mode::json;
  request.accept_gzip = true;
  request.deadline = deadline;
  request.max_body = kMaxBody;
  request.wants_body = [mode](int status, bool has_redirect) {
    if (mode == Mode::status || status >= 400) return false;
    return !(is_redirect_status(status) && has_redirect);
  };

  // Redirects are followed here, so that the key stays with the origin it was meant for.
  std::expected<HttpResponse, std::string> response;
  for (int hops = 0;; ++hops) {
    response = http.send(request);
    if (!response || !is_redirect_status(response->status) || !response->redirect_url) break;
    std::string next = *response->redirect_url;
    std::string scheme_probe;
    for (char c : next.substr(0, 8)) scheme_probe.push_back(ascii_lower(c));
    if (hops + 1 > kMaxRedirects || !starts_with_web_scheme(scheme_probe)) {
      response = std::unexpected(std::string("redirect refused"));
      break;
    }
    if (!credential_headers.empty() && origin_of(next) != origin_of(request.url)) {
      for (const std::string& name : credential_headers) {
        for (HttpHeader& h : request.headers)
          if (h.name == name) wipe(h.value);
        std::erase_if(request.headers, [&](const HttpHeader& h) { return h.name == name; });
      }
      credential_headers.clear();
    }
    const int status = response->status;
    if (status == 301 || status == 302 || status == 303) {
      if (request.method != "HEAD") request.method = "GET";
      request.body.reset();
      std::erase_if(request.headers, [](const HttpHeader& h) { return h.name == "Content-Type"; });
    }
    wipe(request.url);
    request.url = std::move(next);
  }
  for (HttpHeader& h : request.headers) wipe(h.value);
  wipe(request.url);

  if (mode == Mode::status) {
    if (!response) return json::Value("Down \u00B7 no answer");
    const int status = response->status;
    if (status < 400) return json::Value("Up");
    if (status < 500) return json::Value("Error " + std::to_string(status));
    return json::Value("Down \u00B7 " + std::to_string(status));
  }

  if (!response) return std::unexpected("Can't reach " + host);
  const int status = response->status;
  if (status == 401 || status == 403)
    return std::unexpected(host + " rejected the API key (" + std::to_string(status) + ")");
  if (status == 404) return std::unexpected(host + " says not found (404) \u2014 check the details");
  if (status == 429) return std::unexpected(host + " is rate-limiting (429) \u2014 try a longer refresh interval");
  if (status >= 400) return std::unexpected(host + " answered with error " + std::to_string(status));

  const std::string& body = response->body;
  if (response->body_error || !json::is_valid_utf8(body)) return std::unexpected(host + " sent an unreadable answer");
  if (mode == Mode::text) return parse_text_value(body);
  auto doc = json::parse(body);
  if (!doc) return std::unexpected(host + " didn't answer with JSON");
  return std::move(*doc);
}

}  // namespace kestrova
