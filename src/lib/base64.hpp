// Standard Base64 (A-Z, a-z, 0-9, "+", "/") with "=" padding, read strictly.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova {

std::string base64_encode(std::span<const std::uint8_t> bytes);
// The same text appended to `out`: a long one can be made a piece at a time, each piece but the last a
// multiple of three bytes.
void base64_append(std::string& out, std::span<const std::uint8_t> bytes);

// Refuses anything but the canonical padded form: a length that is not a multiple of four, a character
// outside the alphabet, padding anywhere but at the end, and unused bits that are not zero.
std::expected<std::vector<std::uint8_t>, std::string> base64_decode(std::string_view text);

}  // namespace kestrova
