/*
 * Turns minisign key and signature texts into fixed-size fields and checks a file against them
 * with libsodium. Both parsers take the plain text or its Base64, split it into lines and decode
 * each field at its exact length. Both verifiers first start the library and compare key ids, then
 * choose the message, either the file's own bytes or its digest, and end in the same check of two
 * signatures. Parse and verification failures come back as text for the caller to show.
 */
#include "lib/minisign.hpp"

#include <sodium.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "lib/base64.hpp"

namespace kestrova {

namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";

// The views point into `text`, so its owner must outlive them. A final line break adds no empty
// line, but blank lines in between are kept and count: "a\n\nb\n" gives "a", "", "b". Callers pick
// fields by line index.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// A text that is not the file itself may be the Base64 of it (the form the application context holds).
std::expected<std::string, std::string> file_text(std::string_view text, std::string_view what) {
  if (text.starts_with(kUntrusted)) return std::string(text);
  // Line breaks and spaces are dropped first, so wrapped Base64 decodes as well.
  std::string compact;
  for (char c : text)
    if (c != '\n' && c != '\r' && c != ' ') compact.push_back(c);
  auto decoded = base64_decode(compact);
  if (!decoded) return std::unexpected(std::string(what) + " is neither a minisign file nor its Base64");
  std::string out(decoded->begin(), decoded->end());
  // The decoded text must open like the plain form, so unrelated Base64 is refused here and not at
  // a later field.
  if (!out.starts_with(kUntrusted)) return std::unexpected(std::string(what) + " has no untrusted comment line");
  return out;
}

template <std::size_t N>
std::expected<std::array<std::uint8_t, N>, std::string> decode_exact(std::string_view line, std::string_view what) {
  auto bytes = base64_decode(line);
  // The size is checked before the copy, since `out` has room for exactly N bytes.
  if (!bytes || bytes->size() != N) return std::unexpected("malformed " + std::string(what));
  std::array<std::uint8_t, N> out{};
  std::copy(bytes->begin(), bytes->end(), out.begin());
  return out;
}

std::expected<MinisignPublicKey, std::string> key_from_line(std::string_view line) {
  auto raw = decode_exact<42>(line, "minisign public key");
  if (!raw) return std::unexpected(raw.error());
  // The 42 bytes are 2 of algorithm, 8 of key id and 32 of Ed25519 key, hence the offsets 2 and 10
  // below.
  if ((*raw)[0] != 'E' || (*raw)[1] != 'd') return std::unexpected(std::string("unsupported public key algorithm"));
  MinisignPublicKey key;
  std::copy_n(raw->begin() + 2, 8, key.key_id.begin());
  std::copy_n(raw->begin() + 10, 32, key.key.begin());
  return key;
}

bool sodium_ready() {
  // The static runs `sodium_init` once and keeps its result. It returns 1 when the library was
  // already started, so only a negative value is a failure.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

}  // namespace

std::expected<MinisignPublicKey, std::string> parse_minisign_public_key(std::string_view text) {
  std::string_view trimmed = text;
  while (!trimmed.empty() && (trimmed.back() == '\n' || trimmed.back() == '\r' || trimmed.back() == ' '))
    trimmed.remove_suffix(1);
  // The bytes 'E', 'd' always encode to Base64 starting with "RW", which marks a bare key line. A
  // text with a line break inside goes on to be read as a file.
  if (trimmed.starts_with("RW") && trimmed.find('\n') == std::string_view::npos) return key_from_line(trimmed);
  auto file = file_text(text, "the public key");
  if (!file) return std::unexpected(file.error());
  auto lines = lines_of(*file);
  if (lines.size() < 2) return std::unexpected(std::string("the public key file has no key line"));
  return key_from_line(lines[1]);
}

std::expected<MinisignSignature, std::string> parse_minisign_signature(std::string_view text) {
  auto file = file_text(text, "the signature");
  if (!file) return std::unexpected(file.error());
  auto lines = lines_of(*file);
  // The third line must carry the prefix, because the `substr` below cuts that many characters off
  // without looking.
  if (lines.size() < 4 || !lines[2].starts_with(kTrusted))
    return std::unexpected(std::string("the signature file is incomplete"));
  // 74 bytes: 2 of algorithm, 8 of key id, 64 of signature.
  auto sig = decode_exact<74>(lines[1], "signature");
  if (!sig) return std::unexpected(sig.error());
  MinisignSignature out;
  // The case of the second letter alone decides what was signed: "Ed" the file itself, "ED" its
  // digest.
  if ((*sig)[0] == 'E' && (*sig)[1] == 'd') out.prehashed = false;
  else if ((*sig)[0] == 'E' && (*sig)[1] == 'D') out.prehashed = true;
  else return std::unexpected(std::string("unsupported signature algorithm"));
  std::copy_n(sig->begin() + 2, 8, out.key_id.begin());
  std::copy_n(sig->begin() + 10, 64, out.signature.begin());
  out.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  auto global = decode_exact<64>(lines[3], "global signature");
  if (!global) return std::unexpected(global.error());
  out.global_signature = *global;
  return out;
}

namespace {

// Runs before any signature check, so that a file signed with another key is reported with both
// ids and not as a mismatch. It also makes sure the library has started.
std::expected<void, std::string> check_key_id(const MinisignPublicKey& key, const MinisignSignature& signature) {
  if (!sodium_ready()) return std::unexpected(std::string("the signature library cannot start"));
  if (key.key_id != signature.key_id)
    return std::unexpected("signed with key " + minisign_key_id_text(signature.key_id) + ", expected key " +
                           minisign_key_id_text(key.key_id));
  return {};
}

// `message` is the file itself, or its digest for the prehashed form.
std::expected<void, std::string> verify_message(const MinisignPublicKey& key, const MinisignSignature& signature,
                                                const unsigned char* message, unsigned long long message_size) {
  if (crypto_sign_verify_detached(signature.signature.data(), message, message_size, key.key.data()) != 0)
    return std::unexpected(std::string("the signature does not match the file"));
  // The global signature covers the 64 raw signature bytes followed directly by the comment
  // without its prefix, so this order and these exact bytes matter.
  std::string global(signature.signature.begin(), signature.signature.end());
  global += signature.trusted_comment;
  if (crypto_sign_verify_detached(signature.global_signature.data(),
                                  reinterpret_cast<const unsigned char*>(global.data()), global.size(),
                                  key.key.data()) != 0)
    return std::unexpected(std::string("the trusted comment's signature does not verify"));
  return {};
}

}  // namespace

std::expected<void, std::string> verify_minisign(const MinisignPublicKey& key, const MinisignSignature& signature,
                                                 std::string_view file) {
  if (auto ok = check_key_id(key, signature); !ok) return ok;
  const auto* data = reinterpret_cast<const unsigned char*>(file.data());
  if (!signature.prehashed) return verify_message(key, signature, data, file.size());
  // The digest is unkeyed BLAKE2b at its full 64 bytes; another length would give a different
  // digest and no match.
  std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
  crypto_generichash(digest.data(), digest.size(), data, file.size(), nullptr, 0);
  return verify_message(key, signature, digest.data(), digest.size());
}

std::expected<void, std::string> verify_minisign_file(const MinisignPublicKey& key, const MinisignSignature& signature,
                                                      int fd) {
  if (auto ok = check_key_id(key, signature); !ok) return ok;
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::unexpected(std::string("cannot read the downloaded file"));
  const auto size = static_cast<std::size_t>(st.st_size);
  if (!signature.prehashed) {
    // The legacy form signs the whole file at once: it is mapped, not read into memory of our own.
    if (size == 0) return verify_message(key, signature, nullptr, 0);
    // `mmap` refuses a length of zero, which is why an empty file is handled above.
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapped == MAP_FAILED) return std::unexpected(std::string("cannot read the downloaded file"));
    // The result owns its error text, so the mapping can be released before it is returned.
    auto ok = verify_message(key, signature, static_cast<const unsigned char*>(mapped), size);
    ::munmap(mapped, size);
    return ok;
  }
  crypto_generichash_state state;
  // The length given here has to equal the one passed to `crypto_generichash_final`.
  crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
  std::vector<unsigned char> chunk(1 << 20);
  for (off_t at = 0;;) {
    // `pread` takes its own offset, so hashing starts at byte 0 wherever the descriptor stands and
    // leaves its position alone.
    const ssize_t n = ::pread(fd, chunk.data(), chunk.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(std::string("cannot read the downloaded file"));
    if (n == 0) break;
    crypto_generichash_update(&state, chunk.data(), static_cast<unsigned long long>(n));
    // A short read is fine: the next one starts right after the bytes already hashed.
    at += n;
  }
  std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
  crypto_generichash_final(&state, digest.data(), digest.size());
  return verify_message(key, signature, digest.data(), digest.size());
}

std::string minisign_key_id_text(const std::array<std::uint8_t, 8>& key_id) {
  // The tool prints the number without leading zeros.
  std::uint64_t n = 0;
  // Goes from the last byte to the first, making byte 0 the lowest: 01 02 and six zero bytes give
  // 0x201, printed "201".
  for (std::size_t i = key_id.size(); i-- > 0;) n = (n << 8) | key_id[i];
  char hex[17];
  std::snprintf(hex, sizeof hex, "%llX", static_cast<unsigned long long>(n));
  return hex;
}

}  // namespace kestrova
