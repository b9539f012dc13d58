// A credential store in memory; `unreachable` makes every call fail as a store out of reach does, and
// `before_call` can hold calls as an unlock prompt does.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "lib/secret_store.hpp"

namespace kestrova::testing {

class FakeSecrets : public SecretStore {
 public:
  std::expected<std::optional<std::string>, std::string> read(const std::string& id) override {
    if (before_call) before_call();
    std::lock_guard lock(mutex_);
    ++reads;
    if (unreachable) return std::unexpected(failure);
    auto it = stored.find(id);
    if (it == stored.end()) return std::optional<std::string>{};
    return std::optional<std::string>{it->second};
  }
  std::expected<void, std::string> write(const std::string& id, const std::string& secret) override {
    if (before_call) before_call();
    std::lock_guard lock(mutex_);
    if (unreachable) return std::unexpected(failure);
    stored[id] = secret;
    return {};
  }
  std::expected<void, std::string> remove(const std::string& id) override {
    if (before_call) before_call();
    std::lock_guard lock(mutex_);
    removed.push_back(id);
    if (unreachable) return std::unexpected(failure);
    stored.erase(id);
    return {};
  }

  std::map<std::string, std::string> stored;
  std::vector<std::string> removed;
  bool unreachable = false;
  std::string failure = "store out of reach";  // the text of every failure while unreachable
  int reads = 0;
  // Runs before every call, outside the store's lock: a locked keyring's prompt that stays open.
  std::function<void()> before_call;

 private:
  std::mutex mutex_;
};

}  // namespace kestrova::testing
