#include "live/live_broadcast.hpp"

#include <cstdio>
#include <exception>

namespace kestrova {

LiveBroadcaster::LiveBroadcaster(std::chrono::milliseconds window) : window_(window) {}

LiveBroadcaster::~LiveBroadcaster() {
  if (thread_.joinable()) {
    thread_.request_stop();
    thread_.join();
  }
}

void LiveBroadcaster::request(std::function<void()> send) {
  {
    std::lock_guard lock(mutex_);
    if (!send_) send_ = std::move(send);
    ++asked_;
    if (!thread_.joinable()) thread_ = std::jthread([this](std::stop_token stop) { serve(stop); });
  }
  wake_.notify_all();
}

void LiveBroadcaster::flush() {
  std::unique_lock lock(mutex_);
  const std::uint64_t target = asked_;
  wake_.wait(lock, [&] { return served_ >= target || !thread_.joinable(); });
}

void LiveBroadcaster::serve(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (!wake_.wait(lock, stop, [&] { return asked_ > served_; })) return;
    // Gather what else comes until the window after the last send has passed.
    const auto send_at = last_sent_ + window_;
    if (std::chrono::steady_clock::now() < send_at) {
      wake_.wait_until(lock, stop, send_at, [] { return false; });
      if (stop.stop_requested()) return;
    }
    const std::uint64_t answered = asked_;
    lock.unlock();
    try {
      send_();
    } catch (const std::exception& e) {
      // A broken state ends that send only; the windows keep the map they had.
      std::fprintf(stderr, "kestrova: a live broadcast failed: %s\n", e.what());
    }
    lock.lock();
    last_sent_ = std::chrono::steady_clock::now();
    served_ = answered;
    wake_.notify_all();
  }
}

}  // namespace kestrova
