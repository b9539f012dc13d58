// The roads by which a "kestrova://" link reaches the running program: the URL-scheme service's event, a second
// start's command line, and the hand-off file. Each ends in deliver_deep_link.
#pragma once

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova {

class AppHandle;

// One link comes by up to three roads at once (a second start's command line is read by the URL-scheme service
// and by the walk, and leaves the hand-off file): the same text again within a moment is the same arrival.
class LinkArrivals {
 public:
  static constexpr std::chrono::seconds kSameArrival{2};
  // True when `link` is not the link that arrived less than kSameArrival before `now`.
  bool first_arrival(std::string_view link, std::chrono::steady_clock::time_point now);

 private:
  std::mutex mutex_;
  std::string last_;  // under mutex_
  std::optional<std::chrono::steady_clock::time_point> at_;
};

// The URL-scheme service's event: a JSON list of URL texts.
inline constexpr std::string_view kDeepLinkUrlsEvent = "deep-link://new-url";

// "deep-link-open" with the link to every window, then the settings window shown, un-minimised and focused;
// nothing for a link that has just come by another road.
void deliver_deep_link(AppHandle& app, std::string_view link);

// The listener of "deep-link://new-url": the first URL of the list that passes the prefix test is delivered.
void on_deep_link_urls(AppHandle& app, const std::string& payload_json);

// The URL-scheme service's own handling of a second start's command line: with exactly the program path and one
// more argument that parses as a URL of one of `schemes`, "deep-link://new-url" with that URL as rewritten.
void handle_scheme_command_line(AppHandle& app, const std::vector<std::string>& args,
                                const std::vector<std::string>& schemes);

// The poller's body: the hand-off file looked at 800 ms after start, then every 500 ms, for ever.
[[noreturn]] void poll_deep_link_file(AppHandle& app, std::filesystem::path path);

}  // namespace kestrova
