// The self-update's HTTPS downloads over libcurl: https only (redirects too), the system's certificate
// store or, for a test build, a certificate file of its own.
#pragma once

#include <string>

#include "lib/http_download.hpp"

namespace kestrova::platform {

class CurlDownload final : public HttpDownload {
 public:
  // `ca_file`: a file of trusted certificates in place of the system's; empty for the system's.
  explicit CurlDownload(std::string ca_file = {});

  std::expected<void, std::string> get(std::string_view url, const DownloadLimits& limits,
                                       const DownloadSink& sink) override;

 private:
  std::string ca_file_;
};

}  // namespace kestrova::platform
