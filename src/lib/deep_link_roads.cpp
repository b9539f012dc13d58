#include "lib/deep_link_roads.hpp"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "lib/states.hpp"
#include "lib/app_handle.hpp"
#include "lib/deep_link.hpp"
#include "lib/json.hpp"
#include "lib/whatwg_url.hpp"

namespace kestrova {

namespace {

constexpr std::string_view kSettings = "settings";

// Wakes when a file is written or moved into a folder, so the hand-off file needs no look twice a second
// while nothing comes. Without a watch (the folder cannot be watched, or went away) `wait` answers false.
class FolderWatch {
 public:
  explicit FolderWatch(const std::filesystem::path& folder) : fd_(::inotify_init1(IN_CLOEXEC)) {
    if (fd_ >= 0 && ::inotify_add_watch(fd_, folder.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE) < 0) close();
  }
  ~FolderWatch() { close(); }
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  bool wait() {
    if (fd_ < 0) return false;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, -1) < 0) return true;  // interrupted: look again
    alignas(inotify_event) char events[4096];
    const ssize_t n = ::read(fd_, events, sizeof events);
    for (ssize_t at = 0; n > 0 && at < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(events + at);
      if ((e->mask & IN_IGNORED) != 0) close();  // the folder went away: back to looking at intervals
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
    return true;
  }

 private:
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int fd_;
};

}  // namespace

bool LinkArrivals::first_arrival(std::string_view link, std::chrono::steady_clock::time_point now) {
  std::lock_guard lock(mutex_);
  const bool again = at_ && last_ == link && now - *at_ < kSameArrival;
  last_ = link;
  at_ = now;
  return !again;
}

void deliver_deep_link(AppHandle& app, std::string_view link) {
  if (!app.states().deep_links->first_arrival(link, std::chrono::steady_clock::now())) return;
  std::string payload;
  json::append_quoted(payload, link);
  // Shown first: a settings page made at its window's first show is on its way by then, and the link waits
  // for it.
  const bool settings = app.has_window(kSettings);
  if (settings) (void)app.show_window(kSettings);
  (void)app.emit("deep-link-open", std::move(payload));
  if (!settings) return;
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
  FolderWatch watch(path.parent_path());
  for (;;) {
    if (auto link = take_handoff_file(path)) deliver_deep_link(app, *link);
    // The next look when something lands in the folder; every 500 ms where it cannot be watched.
    if (!watch.wait()) std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
}

}  // namespace kestrova
