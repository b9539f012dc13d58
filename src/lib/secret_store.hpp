// The operating system's credential store as the core sees it: one secret text per key id of ours. The
// desktop implementation is the Secret Service (libsecret); unit tests pass a fake.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace kestrova {

class SecretStore {
 public:
  virtual ~SecretStore() = default;
  // The secret under `id`, none when nothing is stored; the failure text when the store cannot be reached or
  // the secret cannot be read as text.
  virtual std::expected<std::optional<std::string>, std::string> read(const std::string& id) = 0;
  // Stores `secret` under `id`, replacing what was there.
  virtual std::expected<void, std::string> write(const std::string& id, const std::string& secret) = 0;
  // Removes the secret under `id`; nothing stored is no failure.
  virtual std::expected<void, std::string> remove(const std::string& id) = 0;
};

// A store's failure when the desktop has no credential store to reach: nothing owns the Secret Service's name on
// the session bus (and nothing can start it), or there is no session bus.
inline constexpr std::string_view kNoSecretServiceFailure = "no Secret Service on the session bus";
inline constexpr std::string_view kNoSessionBusFailure = "no session bus";

// Overwrites the bytes of a text that held a secret, so the copy does not linger in freed memory.
void wipe(std::string& s) noexcept;

}  // namespace kestrova
