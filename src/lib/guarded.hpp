// A value behind its own lock. A failure while the lock is held leaves the value unusable: every later use
// is a broken invariant, which the caller's thread does not survive.
#pragma once

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>

namespace kestrova {

// Thrown at the use of a state that an earlier failure left unusable (and for other broken invariants).
// On the thread that delivers calls it ends the program; in a task it ends only that task.
struct BrokenInvariant : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Made without its value (`Guarded(pending)`), a Guarded holds every use until `fulfil` gives the value.
struct Pending {};
inline constexpr Pending pending{};

template <typename T>
class Guarded {
 public:
  Guarded() = default;
  explicit Guarded(T value) : value_(std::move(value)) {}
  explicit Guarded(Pending) : ready_(false) {}
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  // The value a pending Guarded waited for; the uses held meanwhile go on with it.
  void fulfil(T value) {
    {
      std::lock_guard lock(mutex_);
      value_ = std::move(value);
      ready_ = true;
    }
    arrived_.notify_all();
  }

  bool ready() {
    std::lock_guard lock(mutex_);
    return ready_;
  }

  // Runs `f` with the value under the lock and gives back what `f` returns.
  template <typename F>
  decltype(auto) with(F&& f) {
    std::unique_lock lock(mutex_);
    arrived_.wait(lock, [this] { return ready_; });
    if (poisoned_) throw BrokenInvariant("a state lock was left unusable by an earlier failure");
    try {
      return std::forward<F>(f)(value_);
    } catch (...) {
      poisoned_ = true;
      throw;
    }
  }

  T copy() {
    return with([](const T& v) { return v; });
  }

  void set(T value) {
    with([&](T& v) { v = std::move(value); });
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  bool ready_ = true;
  bool poisoned_ = false;
  T value_{};
};

}  // namespace kestrova
