#include "lib/base64.hpp"

#include <array>
#include <cstring>

namespace kestrova {

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t kNotInAlphabet = 0xff;

constexpr std::array<std::uint8_t, 256> make_values() {
  std::array<std::uint8_t, 256> values{};
  values.fill(kNotInAlphabet);
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
  return values;
}
constexpr std::array<std::uint8_t, 256> kValues = make_values();

// Two symbols for each 12 bits, so that three bytes are written in two steps.
constexpr std::array<std::array<char, 2>, 4096> make_pairs() {
  std::array<std::array<char, 2>, 4096> pairs{};
  for (std::size_t i = 0; i < pairs.size(); ++i) pairs[i] = {kAlphabet[i >> 6], kAlphabet[i & 63]};
  return pairs;
}
constexpr std::array<std::array<char, 2>, 4096> kPairs = make_pairs();

std::string invalid_symbol(char c, std::size_t offset) {
  return "invalid base64 symbol " + std::to_string(static_cast<unsigned char>(c)) + " at offset " +
         std::to_string(offset);
}

}  // namespace

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  base64_append(out, bytes);
  return out;
}

void base64_append(std::string& out, std::span<const std::uint8_t> bytes) {
  // Written into room made at once, four symbols a step: a picture's megabytes go by quickly.
  const std::size_t from = out.size();
  out.resize(from + (bytes.size() + 2) / 3 * 4);
  char* to = out.data() + from;
  const std::uint8_t* in = bytes.data();
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3, to += 4) {
    const std::uint32_t n = (std::uint32_t{in[i]} << 16) | (std::uint32_t{in[i + 1]} << 8) | in[i + 2];
    std::memcpy(to, kPairs[n >> 12].data(), 2);
    std::memcpy(to + 2, kPairs[n & 0xfff].data(), 2);
  }
  const std::size_t rest = bytes.size() - i;
  if (rest == 0) return;
  const std::uint32_t n = (std::uint32_t{in[i]} << 16) | (rest == 2 ? std::uint32_t{in[i + 1]} << 8 : 0);
  to[0] = kAlphabet[(n >> 18) & 63];
  to[1] = kAlphabet[(n >> 12) & 63];
  to[2] = rest == 2 ? kAlphabet[(n >> 6) & 63] : '=';
  to[3] = '=';
}

std::expected<std::vector<std::uint8_t>, std::string> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::unexpected("invalid base64 length " + std::to_string(text.size()));
  std::size_t padding = 0;
  if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
  const std::size_t data_end = text.size() - padding;

  // (A last group of one symbol cannot be: padding is two at most.)
  std::vector<std::uint8_t> out(data_end / 4 * 3 + (data_end % 4 == 0 ? 0 : data_end % 4 - 1));
  std::uint8_t* to = out.data();
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  // Whole groups of four symbols, a symbol outside the alphabet found once a group.
  std::size_t i = 0;
  for (; i + 4 <= data_end; i += 4, to += 3) {
    const std::uint8_t a = kValues[in[i]], b = kValues[in[i + 1]], c = kValues[in[i + 2]], d = kValues[in[i + 3]];
    if (((a | b | c | d) & 0xc0) != 0) {
      for (std::size_t k = i; k < i + 4; ++k)
        if (kValues[in[k]] == kNotInAlphabet) return std::unexpected(invalid_symbol(text[k], k));
    }
    const std::uint32_t n = (std::uint32_t{a} << 18) | (std::uint32_t{b} << 12) | (std::uint32_t{c} << 6) | d;
    to[0] = static_cast<std::uint8_t>(n >> 16);
    to[1] = static_cast<std::uint8_t>(n >> 8);
    to[2] = static_cast<std::uint8_t>(n);
  }
  // The last group: two symbols carry one byte, three carry two; the bits beyond them must be zero.
  std::uint32_t n = 0;
  const std::size_t held = data_end - i;
  for (std::size_t k = i; k < data_end; ++k) {
    const std::uint8_t v = kValues[in[k]];
    if (v == kNotInAlphabet) return std::unexpected(invalid_symbol(text[k], k));
    n = (n << 6) | v;
  }
  if (held == 2) {
    if ((n & 0x0f) != 0) return std::unexpected(invalid_symbol(text[data_end - 1], data_end - 1));
    to[0] = static_cast<std::uint8_t>(n >> 4);
  } else if (held == 3) {
    if ((n & 0x03) != 0) return std::unexpected(invalid_symbol(text[data_end - 1], data_end - 1));
    to[0] = static_cast<std::uint8_t>(n >> 10);
    to[1] = static_cast<std::uint8_t>(n >> 2);
  }
  return out;
}

}  // namespace kestrova
