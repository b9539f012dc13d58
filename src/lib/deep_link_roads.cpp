#include "lib/deep_link_roads.hpp"

#include <chrono>
#include <thread>

#include "lib/app_handle.hpp"
#include "lib/deep_link.hpp"
#include "lib/json.hpp"
#include "lib/whatwg_url.hpp"

namespace kestrova {

namespace {

constexpr std::string_view kSettings = "settings";

}  // namespace

void deliver_deep_link(AppHandle& app, std::string_view link) {
  std::string payload;
  json::append_quoted(payload, link);
  (void)app.emit("deep-link-open", std::move(payload));
  if (!app.has_window(kSettings)) return;
  (void)app.show_window(kSettings);
  (void)app.unminimize_window(kSettings);
  (void)app.focus_window(kSettings);
}

void on_deep_link_urls(AppHandle& app, const std::string& payload_json) {
  auto value = json::parse(payload_json);
  if (!value) return;
  const json::Array* urls = value->as_array();
  if (urls == nullptr) return;
  // Not a list of URL texts as a whole: nothing.
  for (const json::Value& url : *urls)
    if (url.as_string() == nullptr) return;
  for (const json::Value& url : *urls) {
    if (is_deep_link(*url.as_string())) {
      deliver_deep_link(app, *url.as_string());
      return;
    }
  }
}

void handle_scheme_command_line(AppHandle& app, const std::vector<std::string>& args,
                                const std::vector<std::string>& schemes) {
  if (args.size() != 2) return;
  auto url = whatwg_url(args[1]);
  if (!url) return;
  bool ours = false;
  for (const std::string& s : schemes) ours = ours || url_scheme(*url) == s;
  if (!ours) return;
  std::string payload = "[";
  json::append_quoted(payload, *url);
  payload += "]";
  (void)app.emit(kDeepLinkUrlsEvent, std::move(payload));
}

void poll_deep_link_file(AppHandle& app, std::filesystem::path path) {
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  for (;;) {
    if (auto link = take_handoff_file(path)) deliver_deep_link(app, *link);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
}

}  // namespace kestrova
