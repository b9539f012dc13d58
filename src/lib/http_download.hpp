// Fetching a whole resource over HTTPS, as the self-update needs it. The platform implements it (libcurl);
// unit tests pass a fake.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace kestrova {

struct DownloadLimits {
  // A body announced larger is refused before any of it is read; one that grows past it is cut off.
  std::size_t max_bytes = 0;
  // The whole request, from the first connect to the last byte, ends within this time...
  std::chrono::milliseconds deadline{0};
  // ...plus the time the announced size (or, without one, what has come) takes at this many bytes a second,
  // when above 0: a large package gets more time, a server that drips never holds the request for long.
  std::uint64_t bytes_per_second = 0;
};

// Takes the body piece by piece as it arrives; a failure ends the transfer with its text.
using DownloadSink = std::function<std::expected<void, std::string>(std::string_view chunk)>;

class HttpDownload {
 public:
  virtual ~HttpDownload() = default;

  // Hands the body of a successful (2xx) answer to a GET of `url` to `sink`. Only https addresses are
  // fetched, redirects included. Fails with a readable text on any other outcome: refused scheme, network or
  // TLS failure, an error status, a body cut short or over the limit, the deadline passed, a failed sink.
  virtual std::expected<void, std::string> get(std::string_view url, const DownloadLimits& limits,
                                               const DownloadSink& sink) = 0;
};

// The whole body as text, for small answers.
inline std::expected<std::string, std::string> download_text(HttpDownload& http, std::string_view url,
                                                             const DownloadLimits& limits) {
  std::string body;
  auto done = http.get(url, limits, [&](std::string_view chunk) -> std::expected<void, std::string> {
    if (chunk.size() > limits.max_bytes - body.size())
      return std::unexpected("the answer is larger than " + std::to_string(limits.max_bytes) + " bytes");
    body.append(chunk);
    return {};
  });
  if (!done) return std::unexpected(done.error());
  return body;
}

}  // namespace kestrova
