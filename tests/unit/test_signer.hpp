// A minisign key pair made in the test with libsodium, and signatures in minisign's own file format.
#pragma once

#include <sodium.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "lib/base64.hpp"

namespace kestrova::testing {

inline std::string b64(std::string_view bytes) {
  return base64_encode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

struct TestSigner {
  std::array<unsigned char, 8> key_id{};
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> public_key{};
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secret_key{};

  TestSigner() {
    if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
    crypto_sign_keypair(public_key.data(), secret_key.data());
    randombytes_buf(key_id.data(), key_id.size());
  }

  std::string id_bytes() const { return std::string(key_id.begin(), key_id.end()); }

  // The public-key file's text.
  std::string public_key_file() const {
    return "untrusted comment: minisign public key\n" +
           b64("Ed" + id_bytes() + std::string(public_key.begin(), public_key.end())) + "\n";
  }

  // As the application context holds it.
  std::string public_key_base64() const { return b64(public_key_file()); }

  std::string sign_raw(std::string_view message) const {
    std::array<unsigned char, crypto_sign_BYTES> sig{};
    crypto_sign_detached(sig.data(), nullptr, reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                         secret_key.data());
    return std::string(sig.begin(), sig.end());
  }

  // A ".minisig" file's text for `file`.
  std::string sign(std::string_view file, bool prehashed = true, std::string trusted = "timestamp:1 file:kestrova") const {
    std::string message(file);
    if (prehashed) {
      std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
      crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(file.data()), file.size(),
                         nullptr, 0);
      message.assign(digest.begin(), digest.end());
    }
    std::string sig = sign_raw(message);
    std::string global = sign_raw(sig + trusted);
    return "untrusted comment: signature from test key\n" + b64((prehashed ? "ED" : "Ed") + id_bytes() + sig) +
           "\ntrusted comment: " + trusted + "\n" + b64(global) + "\n";
  }
};

}  // namespace kestrova::testing
