// Native dialogs without a desktop: each run records its request and gives the next scripted choice.
#pragma once

#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "lib/dialogs.hpp"

namespace kestrova::testing {

class FakeDialogs : public Dialogs {
 public:
  std::optional<DialogChoice> run(const DialogRequest& request) override {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    if (choices_.empty()) return std::nullopt;
    auto choice = choices_.front();
    choices_.pop_front();
    return choice;
  }

  // The next dialog's answer: a path, a location that is no path, or a cancel.
  void choose_path(std::string path) { push(DialogChoice{std::move(path)}); }
  void choose_non_path() { push(DialogChoice{std::nullopt}); }
  void cancel_next() { push(std::nullopt); }

  std::vector<DialogRequest> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  void push(std::optional<DialogChoice> c) {
    std::lock_guard lock(mutex_);
    choices_.push_back(std::move(c));
  }

  std::mutex mutex_;
  std::deque<std::optional<DialogChoice>> choices_;
  std::vector<DialogRequest> requests_;
};

}  // namespace kestrova::testing
