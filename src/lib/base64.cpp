#include "lib/base64.hpp"

#include <array>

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
  out.reserve(out.size() + (bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t n = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    out.push_back(kAlphabet[(n >> 18) & 63]);
    out.push_back(kAlphabet[(n >> 12) & 63]);
    out.push_back(kAlphabet[(n >> 6) & 63]);
    out.push_back(kAlphabet[n & 63]);
  }
  const std::size_t rest = bytes.size() - i;
  if (rest == 1) {
    const std::uint32_t n = std::uint32_t{bytes[i]} << 16;
    out.push_back(kAlphabet[(n >> 18) & 63]);
    out.push_back(kAlphabet[(n >> 12) & 63]);
    out.append("==");
  } else if (rest == 2) {
    const std::uint32_t n = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8);
    out.push_back(kAlphabet[(n >> 18) & 63]);
    out.push_back(kAlphabet[(n >> 12) & 63]);
    out.push_back(kAlphabet[(n >> 6) & 63]);
    out.push_back('=');
  }
}

std::expected<std::vector<std::uint8_t>, std::string> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::unexpected("invalid base64 length " + std::to_string(text.size()));
  std::size_t padding = 0;
  if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
  const std::size_t data_end = text.size() - padding;

  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  std::uint32_t n = 0;
  int held = 0;
  for (std::size_t i = 0; i < data_end; ++i) {
    const std::uint8_t v = kValues[static_cast<unsigned char>(text[i])];
    if (v == kNotInAlphabet) return std::unexpected(invalid_symbol(text[i], i));
    n = (n << 6) | v;
    if (++held == 4) {
      out.push_back(static_cast<std::uint8_t>(n >> 16));
      out.push_back(static_cast<std::uint8_t>(n >> 8));
      out.push_back(static_cast<std::uint8_t>(n));
      n = 0;
      held = 0;
    }
  }
  // The last group: two symbols carry one byte, three carry two; the bits beyond them must be zero.
  if (held == 2) {
    if ((n & 0x0f) != 0) return std::unexpected(invalid_symbol(text[data_end - 1], data_end - 1));
    out.push_back(static_cast<std::uint8_t>(n >> 4));
  } else if (held == 3) {
    if ((n & 0x03) != 0) return std::unexpected(invalid_symbol(text[data_end - 1], data_end - 1));
    out.push_back(static_cast<std::uint8_t>(n >> 10));
    out.push_back(static_cast<std::uint8_t>(n >> 2));
  }
  return out;
}

}  // namespace kestrova
