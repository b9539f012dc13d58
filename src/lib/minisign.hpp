// minisign public keys and signatures, verified with libsodium (Ed25519; the prehashed form signs the
// BLAKE2b-512 digest of the file). A signature holds: the algorithm ("Ed" legacy, "ED" prehashed), the id of
// the signing key, the signature of the file, and a trusted comment with its own global signature over the
// file's signature and the comment, so the comment cannot be changed either.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace kestrova {

struct MinisignPublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct MinisignSignature {
  bool prehashed = false;
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;  // without its "trusted comment: " prefix
  std::array<std::uint8_t, 64> global_signature{};
};

// The text of a public-key file (a comment line, then the key line) or, as the application context holds
// it, the Base64 of that text. A bare key line is accepted too.
std::expected<MinisignPublicKey, std::string> parse_minisign_public_key(std::string_view text);

// The text of a ".minisig" file (four lines), or the Base64 of that text.
std::expected<MinisignSignature, std::string> parse_minisign_signature(std::string_view text);

// Succeeds only when the key ids match and both the file's and the trusted comment's signatures verify.
std::expected<void, std::string> verify_minisign(const MinisignPublicKey& key, const MinisignSignature& signature,
                                                 std::string_view file);

// The same over the whole of an open file, read piece by piece (or mapped, for the legacy form).
std::expected<void, std::string> verify_minisign_file(const MinisignPublicKey& key, const MinisignSignature& signature,
                                                      int fd);

// The key id as minisign prints it: its 8 bytes read as a little-endian number, in 16 upper-case hex digits.
std::string minisign_key_id_text(const std::array<std::uint8_t, 8>& key_id);

}  // namespace kestrova
