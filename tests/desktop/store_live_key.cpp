// Stores or looks up a live API key in the session's Secret Service as the program does, for tests that play
// the user having saved a key in the settings window.
//   kestrova_store_live_key <keyId> <key>      exit 0 when stored
//   kestrova_store_live_key --has <keyId>      exit 0 when a key is stored, 1 when not
#include <cstdio>
#include <string_view>

#include "live/live_keys.hpp"
#include "platform/secret_service_store.hpp"

int main(int argc, char** argv) {
  kestrova::platform::SecretServiceStore store;
  if (argc == 3 && std::string_view(argv[1]) == "--has") return kestrova::has_live_key(argv[2], store) ? 0 : 1;
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <keyId> <key> | --has <keyId>\n", argv[0]);
    return 2;
  }
  auto stored = kestrova::set_live_key(argv[1], argv[2], store);
  if (!stored) {
    std::fprintf(stderr, "%s\n", stored.error().c_str());
    return 1;
  }
  return 0;
}
