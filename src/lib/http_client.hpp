// One blocking HTTP or HTTPS exchange as the core sees it. The client follows no redirect itself: whoever asks
// decides what to send to a redirect's target. The desktop implementation is libcurl; unit tests pass a fake.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kestrova {

struct HttpHeader {
  std::string name;
  std::string value;
};

struct HttpRequest {
  std::string method = "GET";  // upper-case token; "HEAD" asks for no body
  std::string url;             // absolute http:// or https:// address
  std::vector<HttpHeader> headers;  // sent in this order, exactly as given
  std::optional<std::string> body;
  bool accept_gzip = false;  // announce gzip and hand the body over decoded
  // The whole exchange, name resolution and body included, ends by then.
  std::chrono::steady_clock::time_point deadline;
  // At most this many bytes of the (decoded) body are read; the rest is not.
  std::size_t max_body = 0;
  // Asked once the head of the final answer is in: false leaves the body unread. Absent: always read it.
  std::function<bool(int status, bool has_redirect)> wants_body;
};

struct HttpResponse {
  int status = 0;
  // The Location of the answer resolved against the request's address, when it has one.
  std::optional<std::string> redirect_url;
  std::string body;
  bool body_cut = false;  // reading stopped at max_body
  // Reading the body broke off (the connection, the deadline): what came before it is in `body`.
  std::optional<std::string> body_error;
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // The answer's head and, when wanted, its body; the failure text when no usable head arrived.
  virtual std::expected<HttpResponse, std::string> send(const HttpRequest& request) = 0;
};

}  // namespace kestrova
