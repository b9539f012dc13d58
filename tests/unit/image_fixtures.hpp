// Images that claim more than they hold, for the decoders' size checks.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "lib/png.hpp"

namespace kestrova::testing {

// A PNG of one pixel whose header claims `width` × `height`: enough for a decoder to ask for the pixels.
inline std::vector<std::uint8_t> png_claiming(std::uint32_t width, std::uint32_t height) {
  auto png = encode_png(1, 1, std::vector<std::uint8_t>{1, 2, 3, 4});
  EXPECT_TRUE(png);
  std::vector<std::uint8_t> bytes = png.value_or(std::vector<std::uint8_t>(33));
  for (int i = 0; i < 4; ++i) {
    bytes[16 + i] = static_cast<std::uint8_t>(width >> (24 - 8 * i));
    bytes[20 + i] = static_cast<std::uint8_t>(height >> (24 - 8 * i));
  }
  std::uint32_t crc = 0xffffffffu;  // over the chunk's type and data
  for (std::size_t i = 12; i < 29; ++i) {
    crc ^= bytes[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  crc ^= 0xffffffffu;
  for (int i = 0; i < 4; ++i) bytes[29 + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
  return bytes;
}

}  // namespace kestrova::testing
