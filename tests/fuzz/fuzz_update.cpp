// Any text as an update manifest, a minisign signature or a public key (all of them come from outside):
// never crash, and a manifest that reads has an https address and a signature that reads too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "lib/minisign.hpp"
#include "lib/updater.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto manifest = kestrova::parse_update_manifest(text, "linux-x86_64")) {
    if (!kestrova::is_https_url(manifest->url) || !kestrova::parse_minisign_signature(manifest->signature))
      std::abort();
  }
  auto signature = kestrova::parse_minisign_signature(text);
  auto key = kestrova::parse_minisign_public_key(text);
  if (signature && key) static_cast<void>(kestrova::verify_minisign(*key, *signature, text));
  static_cast<void>(kestrova::parse_semantic_version(text));
  return 0;
}
