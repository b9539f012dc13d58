// Blocking HTTP and HTTPS over libcurl: one fresh handle per request, no redirect followed, TLS verified
// against the system's roots or the file the options name.
#pragma once

#include <optional>
#include <string>

#include "lib/http_client.hpp"

namespace kestrova::platform {

struct CurlOptions {
  // Certificate authorities to trust in place of the system's (a test's own, or a site's private root).
  std::optional<std::string> ca_file;
};

class CurlHttpClient final : public HttpClient {
 public:
  explicit CurlHttpClient(CurlOptions options = {});
  std::expected<HttpResponse, std::string> send(const HttpRequest& request) override;

 private:
  CurlOptions options_;
};

// The options the program starts with: KESTROVA_CA_FILE, when set, names the certificate authorities.
CurlOptions curl_options_from_environment();

}  // namespace kestrova::platform
