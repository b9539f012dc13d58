// The tests' images: pixels that change from one to the next, PNG files of them, and PNGs that claim more
// than they hold, for the decoders' size checks.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lib/png.hpp"
#include "lib/system_clipboard.hpp"

namespace kestrova::testing {

// A small image whose pixels differ from one seed to the next.
inline RgbaImage pixels(std::uint32_t w, std::uint32_t h, std::uint8_t seed) {
  RgbaImage img{w, h, {}};
  for (std::uint32_t i = 0; i < w * h * 4; ++i) img.pixels.push_back(static_cast<std::uint8_t>(i * 7 + seed));
  return img;
}

// An image with every alpha level and colours that change from pixel to pixel.
inline RgbaImage test_image(std::uint32_t w, std::uint32_t h) {
  RgbaImage img{w, h, {}};
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      img.pixels.push_back(static_cast<std::uint8_t>(x * 5));
      img.pixels.push_back(static_cast<std::uint8_t>(y * 3 + x));
      img.pixels.push_back(static_cast<std::uint8_t>(x ^ y));
      img.pixels.push_back(static_cast<std::uint8_t>(255 - (x + y * w) % 200));
    }
  return img;
}

// The image as the bytes of a PNG file.
inline std::string png_file(const RgbaImage& image) {
  auto png = encode_png(image.width, image.height, image.pixels);
  EXPECT_TRUE(png);
  return png ? std::string(png->begin(), png->end()) : std::string();
}

// The CRC that ends a PNG chunk (the one libpng checks; zlib's polynomial, computed here bit by bit).
inline std::uint32_t png_crc(const std::uint8_t* data, std::size_t size) {
  std::uint32_t crc = 0xffffffffu;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return crc ^ 0xffffffffu;
}

// One chunk: length (as claimed), type, data, CRC.
inline std::vector<std::uint8_t> png_chunk(std::string_view type, std::string_view data, std::uint32_t claimed) {
  std::vector<std::uint8_t> out{static_cast<std::uint8_t>(claimed >> 24), static_cast<std::uint8_t>(claimed >> 16),
                                static_cast<std::uint8_t>(claimed >> 8), static_cast<std::uint8_t>(claimed)};
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), data.begin(), data.end());
  const std::uint32_t crc = png_crc(out.data() + 4, out.size() - 4);
  for (int shift : {24, 16, 8, 0}) out.push_back(static_cast<std::uint8_t>(crc >> shift));
  return out;
}

// A PNG of one pixel whose header claims `width` × `height`: enough for a decoder to ask for the pixels.
inline std::vector<std::uint8_t> png_claiming(std::uint32_t width, std::uint32_t height) {
  auto png = encode_png(1, 1, std::vector<std::uint8_t>{1, 2, 3, 4});
  EXPECT_TRUE(png);
  std::vector<std::uint8_t> bytes = png.value_or(std::vector<std::uint8_t>(33));
  for (int i = 0; i < 4; ++i) {
    bytes[16 + i] = static_cast<std::uint8_t>(width >> (24 - 8 * i));
    bytes[20 + i] = static_cast<std::uint8_t>(height >> (24 - 8 * i));
  }
  const std::uint32_t crc = png_crc(&bytes[12], 29 - 12);  // over the chunk's type and data
  for (int i = 0; i < 4; ++i) bytes[29 + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
  return bytes;
}

}  // namespace kestrova::testing
