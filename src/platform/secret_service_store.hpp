// The credential store on the Secret Service (GNOME Keyring, KWallet, KeePassXC) through libsecret: one item
// per key id in the default collection, under a schema of our own with the id as its attribute.
#pragma once

#include "lib/secret_store.hpp"

namespace kestrova::platform {

class SecretServiceStore final : public SecretStore {
 public:
  std::expected<std::optional<std::string>, std::string> read(const std::string& id) override;
  std::expected<void, std::string> write(const std::string& id, const std::string& secret) override;
  std::expected<void, std::string> remove(const std::string& id) override;
};

}  // namespace kestrova::platform
