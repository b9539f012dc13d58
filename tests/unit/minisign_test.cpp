// minisign signatures: our reading against keys made here with libsodium and against the minisign tool.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "lib/minisign.hpp"
#include "temp_folder.hpp"
#include "test_signer.hpp"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using testing::b64;
using testing::TestSigner;

const std::string kRelease = std::string("\x7f" "ELF a release of the program\n", 29) + std::string(70000, '\x42');

// Replaces line `index` (from 0) of a multi-line text.
std::string with_line(const std::string& text, std::size_t index, const std::string& line) {
  std::stringstream in(text);
  std::string out, l;
  for (std::size_t i = 0; std::getline(in, l); ++i) out += (i == index ? line : l) + "\n";
  return out;
}

std::string line_of(const std::string& text, std::size_t index) {
  std::stringstream in(text);
  std::string l;
  for (std::size_t i = 0; std::getline(in, l) && i < index; ++i) {
  }
  return l;
}

std::expected<void, std::string> verify(const std::string& pubkey, const std::string& minisig, std::string_view file) {
  auto key = parse_minisign_public_key(pubkey);
  if (!key) return std::unexpected(key.error());
  auto sig = parse_minisign_signature(minisig);
  if (!sig) return std::unexpected(sig.error());
  return verify_minisign(*key, *sig, file);
}

TEST(Minisign, VerifiesGoodSignaturesAndRefusesEveryTampering) {
  TestSigner signer;
  TestSigner other;
  const std::string good = signer.sign(kRelease);

  EXPECT_TRUE(verify(signer.public_key_base64(), good, kRelease)) << "prehashed, key as Base64";
  EXPECT_TRUE(verify(signer.public_key_file(), signer.sign(kRelease, false), kRelease)) << "legacy, key file";
  EXPECT_TRUE(verify(signer.public_key_file(), b64(good), kRelease)) << "signature as Base64";

  // The other key claiming our key id: the key id matches, the signature does not.
  TestSigner impostor = other;
  impostor.key_id = signer.key_id;

  // A signature byte flipped, inside the signature line's Base64 payload.
  std::string sig_line = line_of(good, 1);
  auto raw = base64_decode(sig_line);
  ASSERT_TRUE(raw);
  (*raw)[20] ^= 0x01;
  std::string flipped = with_line(good, 1, base64_encode(*raw));

  struct Case {
    const char* what;
    std::string pubkey;
    std::string minisig;
    std::string file;
    const char* error;
  };
  const Case cases[] = {
      {"wrong key id", other.public_key_base64(), good, kRelease, "signed with key"},
      {"wrong key", signer.public_key_base64(), impostor.sign(kRelease), kRelease, "does not match"},
      {"flipped signature byte", signer.public_key_base64(), flipped, kRelease, "does not match"},
      {"tampered trusted comment", signer.public_key_base64(),
       with_line(good, 2, "trusted comment: timestamp:1 file:kestrova-evil"), kRelease, "trusted comment"},
      {"truncated file", signer.public_key_base64(), good, kRelease.substr(0, kRelease.size() - 1), "does not match"},
      {"truncated legacy file", signer.public_key_base64(), signer.sign(kRelease, false), kRelease.substr(0, 4096),
       "does not match"},
      {"signature file cut short", signer.public_key_base64(), good.substr(0, good.find("\ntrusted comment") + 1), kRelease,
       "incomplete"},
      {"unknown algorithm", signer.public_key_base64(), with_line(good, 1, b64("Xx" + std::string(72, 'a'))),
       kRelease, "algorithm"},
  };
  for (const Case& c : cases) {
    auto r = verify(c.pubkey, c.minisig, c.file);
    ASSERT_FALSE(r) << c.what;
    EXPECT_NE(r.error().find(c.error), std::string::npos) << c.what << ": " << r.error();
  }
}

TEST(Minisign, PrintsKeyIdsAsMinisignDoes) {
  // minisign prints the key id as a little-endian number.
  std::array<std::uint8_t, 8> id{0x14, 0xdd, 0x74, 0x40, 0xa5, 0x83, 0x33, 0xf9};
  EXPECT_EQ(minisign_key_id_text(id), "F93383A54074DD14");
  // Without leading zeros, as the tool prints a key whose id starts with them.
  std::array<std::uint8_t, 8> low{0x20, 0x71, 0x6a, 0x1d, 0xf7, 0x6f, 0x38, 0x0c};
  EXPECT_EQ(minisign_key_id_text(low), "C386FF71D6A7120");
}

using testing::read_file;

int run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

// Keys and signatures made by the minisign tool itself, so the format is the real one.
TEST(Minisign, VerifiesWhatTheMinisignToolSigns) {
  ASSERT_EQ(run("command -v minisign"), 0) << "the minisign tool is missing (scripts/install-deps installs it)";
  const testing::TempFolder folder("minisign");
  const fs::path& dir = folder.path();
  const std::string d = dir.string();
  {
    std::ofstream(dir / "release", std::ios::binary) << kRelease;
  }
  ASSERT_EQ(run("minisign -G -W -p " + d + "/key.pub -s " + d + "/key.sec"), 0);
  ASSERT_EQ(run("minisign -S -s " + d + "/key.sec -m " + d + "/release -x " + d + "/prehashed.minisig -t 'release 0.4.0'"), 0);
  ASSERT_EQ(run("minisign -S -l -s " + d + "/key.sec -m " + d + "/release -x " + d + "/legacy.minisig"), 0);

  const std::string pub = read_file(dir / "key.pub");
  auto key = parse_minisign_public_key(b64(pub));
  ASSERT_TRUE(key) << key.error();
  // The key id we read is the one minisign names in its comment line.
  EXPECT_NE(pub.find(minisign_key_id_text(key->key_id)), std::string::npos) << pub;

  for (const char* name : {"prehashed.minisig", "legacy.minisig"}) {
    auto sig = parse_minisign_signature(read_file(dir / name));
    ASSERT_TRUE(sig) << name << ": " << sig.error();
    EXPECT_EQ(sig->prehashed, std::string(name) == "prehashed.minisig") << name;
    EXPECT_TRUE(verify_minisign(*key, *sig, kRelease)) << name;
    EXPECT_FALSE(verify_minisign(*key, *sig, kRelease + "x")) << name;
  }
  auto prehashed = parse_minisign_signature(read_file(dir / "prehashed.minisig"));
  EXPECT_EQ(prehashed->trusted_comment, "release 0.4.0");

  // And the tool accepts what our test signer makes: both sides read the same format.
  TestSigner signer;
  {
    std::ofstream(dir / "ours.pub") << signer.public_key_file();
    std::ofstream(dir / "ours.minisig") << signer.sign(kRelease);
  }
  EXPECT_EQ(run("minisign -V -p " + d + "/ours.pub -x " + d + "/ours.minisig -m " + d + "/release"), 0);
}

}  // namespace
}  // namespace kestrova
