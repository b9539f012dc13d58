// Sending the live value map to the windows. One thread sends, and every send copies the map as it is at that
// moment, so the windows get the maps in the order they were taken and the last one they get is the newest.
// Requests that come within a short window of the previous send are gathered into one send at its end: a show
// that refreshes hundreds of snippets sends a few maps, not one per fetch.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

namespace kestrova {

inline constexpr std::chrono::milliseconds kLiveBroadcastWindow{100};

class LiveBroadcaster {
 public:
  explicit LiveBroadcaster(std::chrono::milliseconds window = kLiveBroadcastWindow);
  // Stops the sending thread; a send that was asked for and has not begun is dropped.
  ~LiveBroadcaster();
  LiveBroadcaster(const LiveBroadcaster&) = delete;
  LiveBroadcaster& operator=(const LiveBroadcaster&) = delete;

  // Asks for a send; returns at once. `send` takes the map and broadcasts it; the first request's `send` is the
  // one used for good (every caller passes the same). The thread starts at the first request.
  void request(std::function<void()> send);

  // Waits until every send asked for before this call has been made.
  void flush();

 private:
  void serve(std::stop_token stop);

  std::chrono::milliseconds window_;
  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::function<void()> send_;
  std::uint64_t asked_ = 0;   // requests so far
  std::uint64_t served_ = 0;  // requests that a send which began after them has answered
  std::chrono::steady_clock::time_point last_sent_{};
  std::jthread thread_;  // last, so that it stops before the members it uses go
};

}  // namespace kestrova
