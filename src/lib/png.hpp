// PNG images of 8-bit RGBA pixels, in memory.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace kestrova {

// Four bytes a pixel (red, green, blue, alpha, not premultiplied), row after row, no padding.
struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;
};

// The same pixels always give the same bytes: no time stamp, fixed compression settings.
// `pixels` holds exactly width × height × 4 bytes.
std::expected<std::vector<std::uint8_t>, std::string> encode_png(std::uint32_t width, std::uint32_t height,
                                                                 std::span<const std::uint8_t> pixels);

// Any PNG, converted to 8-bit RGBA; one of more than `max_pixels` is refused from its header.
std::expected<RgbaImage, std::string> decode_png(std::span<const std::uint8_t> bytes,
                                                 std::uint64_t max_pixels = UINT64_MAX);

}  // namespace kestrova
