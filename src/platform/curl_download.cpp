#include "platform/curl_download.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <memory>

#include "lib/updater.hpp"
// Last: it names libcurl's functions anew.
#include "platform/curl_calls.hpp"

namespace kestrova::platform {

namespace {

using Clock = std::chrono::steady_clock;

struct Transfer {
  const DownloadLimits* limits = nullptr;
  const DownloadSink* sink = nullptr;
  std::size_t received = 0;
  Clock::time_point started;
  std::string failure;  // why the transfer was ended from here
};

std::string too_large(std::size_t limit) { return "the answer is larger than " + std::to_string(limit) + " bytes"; }

std::size_t on_data(char* data, std::size_t size, std::size_t count, void* p) {
  auto* t = static_cast<Transfer*>(p);
  const std::size_t n = size * count;
  if (n > t->limits->max_bytes - t->received) {
    t->failure = too_large(t->limits->max_bytes);
    return 0;  // ends the transfer
  }
  t->received += n;
  if (auto ok = (*t->sink)(std::string_view(data, n)); !ok) {
    t->failure = ok.error();
    return 0;
  }
  return n;
}

// The deadline of the whole request, with the time that `size` bytes earn.
std::chrono::milliseconds allowed_time(const DownloadLimits& limits, curl_off_t announced) {
  std::chrono::milliseconds allowed = limits.deadline;
  if (limits.bytes_per_second > 0 && announced > 0)
    allowed += std::chrono::milliseconds(static_cast<std::uint64_t>(announced) * 1000 / limits.bytes_per_second);
  return allowed;
}

int on_progress(void* p, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(p);
  if (total > 0 && static_cast<std::uint64_t>(total) > t->limits->max_bytes) {
    t->failure = too_large(t->limits->max_bytes);
    return 1;
  }
  // A body of no announced size earns its time by what has come.
  const auto allowed = allowed_time(*t->limits, std::max(total, now));
  if (Clock::now() - t->started > allowed) {
    t->failure = "no complete answer within " + std::to_string((allowed.count() + 999) / 1000) + " s";
    return 1;
  }
  return 0;
}

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};

}  // namespace

CurlDownload::CurlDownload(std::string ca_file) : ca_file_(std::move(ca_file)) {}

std::expected<void, std::string> CurlDownload::get(std::string_view url, const DownloadLimits& limits,
                                                   const DownloadSink& sink) {
  if (!is_https_url(url)) return std::unexpected("not an https address: " + std::string(url));
  if (auto missing = open_curl()) return std::unexpected(*missing);

  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) return std::unexpected(std::string("cannot start a download"));
  Transfer transfer;
  transfer.limits = &limits;
  transfer.sink = &sink;
  transfer.started = Clock::now();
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
  // An announced size over the limit is refused before the body is read.
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.max_bytes));
  // The most the request can be given, whatever is announced; the progress check holds it to what it earns
  // (and, a second before this, says so in its own words).
  const auto longest = allowed_time(limits, static_cast<curl_off_t>(limits.max_bytes));
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(longest.count() + 1000));
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
  curl_easy_setopt(c, CURLOPT_USERAGENT, "Kestrova-updater");
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_data);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);

  const CURLcode rc = curl_easy_perform(c);
  if (!transfer.failure.empty()) return std::unexpected(transfer.failure);
  if (rc == CURLE_FILESIZE_EXCEEDED) return std::unexpected(too_large(limits.max_bytes));
  if (rc == CURLE_OPERATION_TIMEDOUT && Clock::now() - transfer.started >= longest)
    return std::unexpected("no complete answer within " + std::to_string((longest.count() + 999) / 1000) + " s");
  if (rc != CURLE_OK) return std::unexpected(std::string(error[0] != '\0' ? error : curl_easy_strerror(rc)));
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200 || status > 299) return std::unexpected("HTTP status " + std::to_string(status));
  return {};
}

}  // namespace kestrova::platform
