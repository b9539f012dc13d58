#include "platform/curl_http.hpp"

#include <curl/curl.h>
#include <string.h>

#include <cstdlib>
#include <memory>

// Last: it names libcurl's functions anew.
#include "platform/curl_calls.hpp"

namespace kestrova::platform {

namespace {

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
// The header lines may carry a key: their bytes are cleared before they are freed.
struct SlistDeleter {
  void operator()(curl_slist* list) const {
    for (curl_slist* l = list; l != nullptr; l = l->next)
      if (l->data != nullptr) explicit_bzero(l->data, strlen(l->data));
    curl_slist_free_all(list);
  }
};
struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct CurlStringDeleter {
  void operator()(char* s) const { curl_free(s); }
};

struct Transfer {
  CURL* handle = nullptr;
  const HttpRequest* request = nullptr;
  HttpResponse response;
  std::optional<std::string> location;
  bool head_done = false;   // the head of a final answer is in
  bool stopped = false;     // we ended the transfer on purpose: no body wanted, or the cap reached
  bool decided = false;
  bool want_body = true;
};

std::optional<std::string> resolve(const std::string& base, const std::string& location) {
  std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
  if (!url || curl_url_set(url.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK) return std::nullopt;
  // A relative reference resolves against the address the handle holds.
  if (curl_url_set(url.get(), CURLUPART_URL, location.c_str(), CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE) !=
      CURLUE_OK)
    return std::nullopt;
  char* raw = nullptr;
  if (curl_url_get(url.get(), CURLUPART_URL, &raw, 0) != CURLUE_OK) return std::nullopt;
  std::unique_ptr<char, CurlStringDeleter> text(raw);
  return std::string(text.get());
}

bool decide(Transfer& t) {
  if (!t.decided) {
    t.decided = true;
    const bool has_redirect = t.location.has_value();
    t.want_body = !t.request->wants_body || t.request->wants_body(t.response.status, has_redirect);
  }
  return t.want_body;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const size_t n = size * count;
  std::string_view line(data, n);
  if (line.starts_with("HTTP/")) {
    // A new answer begins (after a 100 Continue): forget what the previous head said.
    t.location.reset();
    return n;
  }
  if (line == "\r\n" || line == "\n") {
    long status = 0;
    curl_easy_getinfo(t.handle, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200) return n;  // an interim answer
    t.response.status = static_cast<int>(status);
    t.head_done = true;
    if (!decide(t)) {
      t.stopped = true;
      return 0;  // ends the transfer without waiting for a body
    }
    return n;
  }
  const std::size_t colon = line.find(':');
  if (colon != std::string_view::npos) {
    std::string_view name = line.substr(0, colon);
    if (name.size() == 8 && strncasecmp(name.data(), "location", 8) == 0) {
      std::string_view value = line.substr(colon + 1);
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
      while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' '))
        value.remove_suffix(1);
      if (!value.empty()) t.location = std::string(value);
    }
  }
  return n;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const size_t n = size * count;
  if (!decide(t)) {
    t.stopped = true;
    return 0;
  }
  const std::size_t room = t.request->max_body - t.response.body.size();
  if (n > room) {
    t.response.body.append(data, room);
    t.response.body_cut = true;
    t.stopped = true;
    return 0;  // the rest is not read
  }
  t.response.body.append(data, n);
  return n;
}

}  // namespace

CurlHttpClient::CurlHttpClient(CurlOptions options) : options_(std::move(options)) {}

CurlOptions curl_options_from_environment() {
  CurlOptions options;
  if (const char* file = std::getenv("KESTROVA_CA_FILE"); file != nullptr && *file != '\0') options.ca_file = file;
  return options;
}

std::expected<HttpResponse, std::string> CurlHttpClient::send(const HttpRequest& request) {
  if (auto missing = open_curl()) return std::unexpected(*missing);
  std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
  if (!handle) return std::unexpected(std::string("cannot create an HTTP handle"));
  CURL* h = handle.get();
  Transfer t;
  t.handle = h;
  t.request = &request;

  const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(request.deadline -
                                                                               std::chrono::steady_clock::now());
  if (remaining.count() <= 0) return std::unexpected(std::string("timed out"));

  std::unique_ptr<curl_slist, SlistDeleter> headers;
  auto add_header = [&](const std::string& line) {
    curl_slist* next = curl_slist_append(headers.get(), line.c_str());
    if (next == nullptr) return false;
    (void)headers.release();
    headers.reset(next);
    return true;
  };
  for (const HttpHeader& header : request.headers) {
    // "Name;" sends a header with an empty value; "Name:" would remove it.
    std::string line = header.value.empty() ? header.name + ";" : header.name + ": " + header.value;
    const bool ok = add_header(line);
    explicit_bzero(line.data(), line.size());
    if (!ok) return std::unexpected(std::string("out of memory"));
  }
  // No "Expect: 100-continue" round trip before a body.
  if (!add_header("Expect:")) return std::unexpected(std::string("out of memory"));

  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(remaining.count()));
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  if (request.accept_gzip) curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "gzip");
  if (options_.ca_file) curl_easy_setopt(h, CURLOPT_CAINFO, options_.ca_file->c_str());
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
  if (request.method == "HEAD") {
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else if (request.method != "GET" || request.body) {
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  if (request.body) {
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body->data());
  }

  const CURLcode code = curl_easy_perform(h);
  if (t.location) t.response.redirect_url = resolve(request.url, *t.location);
  if (code == CURLE_OK || t.stopped) {
    if (!t.head_done) return std::unexpected(std::string("no answer"));
    return std::move(t.response);
  }
  if (!t.head_done) return std::unexpected(std::string(curl_easy_strerror(code)));
  // The head came, the body broke off.
  t.response.body_error = curl_easy_strerror(code);
  return std::move(t.response);
}

}  // namespace kestrova::platform
