// A system clipboard in memory: what is on it, what the program wrote, and a sequence number that moves with
// every change, the program's own writes included. As on the desktop, another program's copy wakes a waiter
// and the program's own write does not.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <utility>
#include <optional>
#include <string>
#include <vector>

#include "lib/system_clipboard.hpp"

namespace kestrova::testing {

class FakeClipboard : public SystemClipboard {
 public:
  // Another program copies: text, an image, or both at once.
  void copy(std::optional<std::string> text, std::optional<RgbaImage> image = std::nullopt, bool secret = false) {
    std::lock_guard lock(mutex_);
    text_ = std::move(text);
    html_.reset();
    image_ = std::move(image);
    secret_ = secret;
    ++seq_;
    changed_.notify_all();
  }
  // The next writes fail with this text (none: they succeed).
  void fail_writes(std::optional<std::string> text) {
    std::lock_guard lock(mutex_);
    write_failure_ = std::move(text);
  }
  // The next read throws, as a failed allocation would.
  void fail_next_read() {
    std::lock_guard lock(mutex_);
    fail_next_read_ = true;
  }
  // `f` runs once the next read has taken what is on the clipboard, before that read answers: what happens
  // while a look is under way.
  void during_next_read(std::function<void()> f) {
    std::lock_guard lock(mutex_);
    during_read_ = std::move(f);
  }
  // Waiters, now and later, end with an exception: a watcher thread returns.
  void close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    changed_.notify_all();
  }
  int waits() {
    std::lock_guard lock(mutex_);
    return waits_;
  }
  int reads() {
    std::lock_guard lock(mutex_);
    return reads_;
  }
  std::optional<std::string> text() {
    std::lock_guard lock(mutex_);
    return text_;
  }
  std::optional<RgbaImage> image() {
    std::lock_guard lock(mutex_);
    return image_;
  }

  std::uint32_t sequence_number() override {
    std::lock_guard lock(mutex_);
    return seq_;
  }
  void wait_for_change(std::uint32_t seen) override {
    // A watcher that setup_app left waiting holds the lock and the condition past the fake's end, so the
    // fake's end never waits for it.
    std::shared_ptr<Sync> sync = sync_;
    std::unique_lock lock(sync->mutex);
    ++sync->waits;
    sync->changed.wait(lock, [&] { return sync->seq != seen || sync->closed; });
    if (sync->closed) throw std::runtime_error("the clipboard closed");
  }
  bool marked_secret() override {
    std::lock_guard lock(mutex_);
    return secret_;
  }
  // Gives the whole text, as a reader that does not stop early would.
  std::optional<ClipboardText> read_text(std::size_t) override {
    std::unique_lock lock(mutex_);
    ++reads_;
    if (std::exchange(fail_next_read_, false)) throw std::bad_alloc();
    std::optional<ClipboardText> text;
    if (text_) text = ClipboardText{*text_, text_->size()};
    run_during_read(lock);
    return text;
  }
  std::optional<RgbaImage> read_image() override {
    std::unique_lock lock(mutex_);
    ++reads_;
    std::optional<RgbaImage> image = image_;
    run_during_read(lock);
    return image;
  }
  std::expected<void, std::string> write_text(const std::string& text) override {
    std::lock_guard lock(mutex_);
    if (write_failure_) return std::unexpected(*write_failure_);
    text_ = text;
    html_.reset();
    image_.reset();
    secret_ = false;
    ++seq_;
    return {};
  }
  std::expected<void, std::string> write_secret_text(const std::string& text) override {
    auto written = write_text(text);
    std::lock_guard lock(mutex_);
    if (written) secret_ = true;
    return written;
  }
  std::expected<void, std::string> write_rich_text(const std::string& text, const std::string& html) override {
    auto written = write_text(text);
    std::lock_guard lock(mutex_);
    if (written) html_ = html;
    return written;
  }
  std::optional<std::string> html() {
    std::lock_guard lock(mutex_);
    return html_;
  }
  std::expected<void, std::string> write_image(const RgbaImage& image, std::vector<std::uint8_t>) override {
    std::lock_guard lock(mutex_);
    if (write_failure_) return std::unexpected(*write_failure_);
    text_.reset();
    html_.reset();
    image_ = image;
    secret_ = false;
    ++seq_;
    return {};
  }

 private:
  void run_during_read(std::unique_lock<std::mutex>& lock) {
    std::function<void()> f = std::exchange(during_read_, nullptr);
    if (!f) return;
    lock.unlock();
    f();
    lock.lock();
  }

  struct Sync {
    std::mutex mutex;
    std::condition_variable changed;
    std::uint32_t seq = 0;
    bool closed = false;
    int waits = 0;
  };
  std::shared_ptr<Sync> sync_ = std::make_shared<Sync>();
  std::mutex& mutex_ = sync_->mutex;
  std::condition_variable& changed_ = sync_->changed;
  std::uint32_t& seq_ = sync_->seq;
  bool& closed_ = sync_->closed;
  int& waits_ = sync_->waits;
  std::optional<std::string> text_;
  std::optional<std::string> html_;
  std::optional<RgbaImage> image_;
  std::optional<std::string> write_failure_;
  std::function<void()> during_read_;
  int reads_ = 0;

  bool fail_next_read_ = false;
  bool secret_ = false;
};

}  // namespace kestrova::testing
