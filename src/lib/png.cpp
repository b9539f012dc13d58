#include "lib/png.hpp"

#include <png.h>

#include <limits>
#include <memory>
#include <optional>

namespace kestrova {

namespace {

// libpng's simplified interface reports failures in the image record instead of jumping out.
struct ImageRecord {
  png_image image{};
  ImageRecord() { image.version = PNG_IMAGE_VERSION; }
  ~ImageRecord() { png_image_free(&image); }
  ImageRecord(const ImageRecord&) = delete;
  ImageRecord& operator=(const ImageRecord&) = delete;
  std::string failure(const char* what) const {
    return std::string(what) + ": " + (image.message[0] != '\0' ? image.message : "unknown libpng error");
  }
};

// libpng sizes a chunk's buffer from the length its header claims before reading the data, so a few hundred
// bytes that claim a gigabyte cost a gigabyte and seconds before they are refused. Every chunk up to IEND has to
// fit in the bytes there are; what comes after IEND is never read.
std::optional<std::string> chunk_layout_fault(std::span<const std::uint8_t> bytes) {
  constexpr std::size_t kSignature = 8, kFrame = 12;  // length, type, CRC around the data
  constexpr std::uint32_t kMaxLength = 0x7fffffff;
  if (bytes.size() < kSignature) return std::nullopt;  // libpng names a bad signature itself
  std::size_t at = kSignature;
  for (;;) {
    if (bytes.size() - at < kFrame) return "the data ends before the IEND chunk";
    const std::uint32_t length = std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
                                 std::uint32_t{bytes[at + 2]} << 8 | std::uint32_t{bytes[at + 3]};
    if (length > kMaxLength) return "a chunk length is out of range";
    if (length > bytes.size() - at - kFrame) return "a chunk is longer than the data";
    const bool end = bytes[at + 4] == 'I' && bytes[at + 5] == 'E' && bytes[at + 6] == 'N' && bytes[at + 7] == 'D';
    at += kFrame + length;
    if (end) return std::nullopt;
  }
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> encode_png(std::uint32_t width, std::uint32_t height,
                                                                 std::span<const std::uint8_t> pixels) {
  if (width == 0 || height == 0) return std::unexpected(std::string("png encoding failed: empty image"));
  if (width > std::numeric_limits<png_uint_32>::max() / 4 ||
      pixels.size() != std::uint64_t{width} * height * 4)
    return std::unexpected(std::string("png encoding failed: pixel data does not match the size"));

  ImageRecord record;
  record.image.width = width;
  record.image.height = height;
  record.image.format = PNG_FORMAT_RGBA;
  // One pass into a buffer of the largest size the encoder can produce for these dimensions.
  png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(record.image);
  auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(size);
  const png_int_32 stride = static_cast<png_int_32>(width * 4);
  if (!png_image_write_to_memory(&record.image, buffer.get(), &size, 0, pixels.data(), stride, nullptr))
    return std::unexpected(record.failure("png encoding failed"));
  std::vector<std::uint8_t> out(buffer.get(), buffer.get() + size);
  return out;
}

std::expected<RgbaImage, std::string> decode_png(std::span<const std::uint8_t> bytes, std::uint64_t max_pixels) {
  if (auto fault = chunk_layout_fault(bytes)) return std::unexpected("image decoding failed: " + *fault);
  ImageRecord record;
  if (!png_image_begin_read_from_memory(&record.image, bytes.data(), bytes.size()))
    return std::unexpected(record.failure("image decoding failed"));
  record.image.format = PNG_FORMAT_RGBA;
  RgbaImage out;
  out.width = record.image.width;
  out.height = record.image.height;
  if (std::uint64_t{out.width} * out.height > max_pixels)
    return std::unexpected(std::string("image decoding failed: image too large"));
  const std::uint64_t size = std::uint64_t{out.width} * out.height * 4;
  if (out.width > std::numeric_limits<png_int_32>::max() / 4 || size > std::numeric_limits<std::size_t>::max())
    return std::unexpected(std::string("image decoding failed: image too large"));
  out.pixels.resize(static_cast<std::size_t>(size));
  if (!png_image_finish_read(&record.image, nullptr, out.pixels.data(), static_cast<png_int_32>(out.width * 4),
                             nullptr))
    return std::unexpected(record.failure("image decoding failed"));
  return out;
}

}  // namespace kestrova
