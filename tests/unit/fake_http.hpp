// An HTTP client without a network: answers from a script and records every request.
#pragma once

#include <functional>
#include <mutex>
#include <vector>

#include "lib/http_client.hpp"

namespace kestrova::testing {

class FakeHttp : public HttpClient {
 public:
  using Handler = std::function<std::expected<HttpResponse, std::string>(const HttpRequest&)>;

  std::expected<HttpResponse, std::string> send(const HttpRequest& request) override {
    Handler h;
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
      h = handler;
    }
    if (!h) return std::unexpected(std::string("no route"));
    auto response = h(request);
    // As a real client: the body only when the asker wants it.
    if (response && request.wants_body && !request.wants_body(response->status, response->redirect_url.has_value()))
      response->body.clear();
    return response;
  }

  std::vector<HttpRequest> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }

  Handler handler;

  static HttpResponse answer(int status, std::string body = {}) {
    HttpResponse r;
    r.status = status;
    r.body = std::move(body);
    return r;
  }

 private:
  std::mutex mutex_;
  std::vector<HttpRequest> requests_;
};

// The value of the first header of that exact name, or nullptr.
inline const std::string* header(const HttpRequest& r, std::string_view name) {
  for (const HttpHeader& h : r.headers)
    if (h.name == name) return &h.value;
  return nullptr;
}

}  // namespace kestrova::testing
