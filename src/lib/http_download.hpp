// Fetching a whole resource over HTTPS, as the self-update needs it. The platform implements it (libcurl);
// unit tests pass a fake.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace kestrova {

class HttpDownload {
 public:
  virtual ~HttpDownload() = default;

  // The body of a successful (2xx) answer to a GET of `url`, at most `max_bytes` long. Only https addresses
  // are fetched, redirects included. Fails with a readable text on any other outcome: refused scheme,
  // network or TLS failure, an error status, a body cut short or over the limit.
  virtual std::expected<std::string, std::string> get(std::string_view url, std::size_t max_bytes) = 0;
};

}  // namespace kestrova
