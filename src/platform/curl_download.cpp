#include "platform/curl_download.hpp"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "lib/updater.hpp"

namespace kestrova::platform {

namespace {

struct Sink {
  std::string body;
  std::size_t limit = 0;
  bool over = false;
};

std::size_t on_data(char* data, std::size_t size, std::size_t count, void* p) {
  auto* sink = static_cast<Sink*>(p);
  const std::size_t n = size * count;
  if (sink->body.size() + n > sink->limit) {
    sink->over = true;
    return 0;  // ends the transfer
  }
  sink->body.append(data, n);
  return n;
}

using CurlPtr = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;

}  // namespace

CurlDownload::CurlDownload(std::string ca_file) : ca_file_(std::move(ca_file)) {}

std::expected<std::string, std::string> CurlDownload::get(std::string_view url, std::size_t max_bytes) {
  if (!is_https_url(url)) return std::unexpected("not an https address: " + std::string(url));
  static std::once_flag init;
  std::call_once(init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

  CurlPtr curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return std::unexpected(std::string("cannot start a download"));
  Sink sink;
  sink.limit = max_bytes;
  char error[CURL_ERROR_SIZE] = {};
  const std::string address(url);
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, address.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!ca_file_.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, ca_file_.c_str());
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 20L);
  // A stalled server ends the download rather than holding it for ever.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L);
  curl_easy_setopt(c, CURLOPT_USERAGENT, "Kestrova-updater");
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_data);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);

  CURLcode rc = curl_easy_perform(c);
  if (sink.over) return std::unexpected("the answer is larger than " + std::to_string(max_bytes) + " bytes");
  if (rc != CURLE_OK) return std::unexpected(std::string(error[0] != '\0' ? error : curl_easy_strerror(rc)));
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200 || status > 299) return std::unexpected("HTTP status " + std::to_string(status));
  return std::move(sink.body);
}

}  // namespace kestrova::platform
