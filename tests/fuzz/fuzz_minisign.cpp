// Any text as a minisign public key or signature (both come with an update, from outside): never crash, and
// what reads writes back in minisign's own file form, and as its Base64, to the same record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lib/base64.hpp"
#include "lib/minisign.hpp"

namespace {

std::string base64_of(std::span<const std::uint8_t> bytes) { return kestrova::base64_encode(bytes); }

std::string key_file(const kestrova::MinisignPublicKey& key) {
  std::vector<std::uint8_t> raw{'E', 'd'};
  raw.insert(raw.end(), key.key_id.begin(), key.key_id.end());
  raw.insert(raw.end(), key.key.begin(), key.key.end());
  return "untrusted comment: minisign public key\n" + base64_of(raw) + "\n";
}

std::string signature_file(const kestrova::MinisignSignature& s) {
  std::vector<std::uint8_t> raw{'E', static_cast<std::uint8_t>(s.prehashed ? 'D' : 'd')};
  raw.insert(raw.end(), s.key_id.begin(), s.key_id.end());
  raw.insert(raw.end(), s.signature.begin(), s.signature.end());
  return "untrusted comment: signature\n" + base64_of(raw) + "\ntrusted comment: " + s.trusted_comment + "\n" +
         base64_of(s.global_signature) + "\n";
}

std::span<const std::uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto key = kestrova::parse_minisign_public_key(text);
  if (key) {
    const std::string file = key_file(*key);
    for (const std::string& form : {file, base64_of(bytes_of(file))}) {
      const auto again = kestrova::parse_minisign_public_key(form);
      if (!again || again->key_id != key->key_id || again->key != key->key) std::abort();
    }
  }
  const auto signature = kestrova::parse_minisign_signature(text);
  // A comment ending in a carriage return loses it when written back, as any line of a CRLF file does.
  if (signature && !signature->trusted_comment.ends_with('\r')) {
    const std::string file = signature_file(*signature);
    for (const std::string& form : {file, base64_of(bytes_of(file))}) {
      const auto again = kestrova::parse_minisign_signature(form);
      if (!again || again->prehashed != signature->prehashed || again->key_id != signature->key_id ||
          again->signature != signature->signature || again->trusted_comment != signature->trusted_comment ||
          again->global_signature != signature->global_signature)
        std::abort();
    }
  }
  if (key && signature) static_cast<void>(kestrova::verify_minisign(*key, *signature, text));
  return 0;
}
