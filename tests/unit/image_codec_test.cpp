// Base64 read strictly, PNG bytes that depend only on the pixels, and the limits of a captured image.
#include <gtest/gtest.h>

#include "image_fixtures.hpp"
#include "lib/base64.hpp"
#include "lib/clipboard.hpp"
#include "lib/png.hpp"

namespace kestrova {
namespace {

std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

TEST(Base64, KnownVectorsRoundTrip) {
  const std::pair<const char*, const char*> vectors[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"}, {"\xff\xfe\x3e", "//4+"}};
  for (auto [plain, encoded] : vectors) {
    EXPECT_EQ(base64_encode(bytes_of(plain)), encoded);
    EXPECT_EQ(base64_decode(encoded), bytes_of(plain)) << encoded;
  }
}

TEST(Base64, RefusesAnythingButTheCanonicalPaddedForm) {
  for (const char* bad : {"Zg", "Zg=", "Zm9", "Zg=a", "Z===", "====", "=Zg=", "Zm=v", "Zm9v!A==", "Zm9v YQ==",
                          "Zh==", "Zm9=", "Zm-_", "Zm9vYg==Zg=="}) {
    EXPECT_FALSE(base64_decode(bad)) << bad;
  }
}

TEST(Png, SamePixelsGiveTheSameBytesAndDecodeBackExactly) {
  std::vector<std::uint8_t> px;
  for (int i = 0; i < 37 * 23 * 4; ++i) px.push_back(static_cast<std::uint8_t>((i * 31) ^ (i >> 3)));
  auto a = encode_png(37, 23, px);
  auto b = encode_png(37, 23, std::vector<std::uint8_t>(px));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(*a, *b);
  EXPECT_EQ(std::vector<std::uint8_t>(a->begin(), a->begin() + 8),
            (std::vector<std::uint8_t>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'}));
  auto back = decode_png(*a);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->width, 37u);
  EXPECT_EQ(back->height, 23u);
  EXPECT_EQ(back->pixels, px);

  EXPECT_FALSE(decode_png(bytes_of("GIF89a not a png")));
  EXPECT_FALSE(decode_png(std::vector<std::uint8_t>(a->begin(), a->begin() + a->size() / 2)));
}

using testing::png_chunk;

constexpr std::size_t kAfterHeader = 8 + 25;  // signature, IHDR

TEST(Png, ChunkLengthsAreCheckedAgainstTheDataBeforeAnythingIsAllocated) {
  auto png = encode_png(3, 2, std::vector<std::uint8_t>(3 * 2 * 4, 0x7f));
  ASSERT_TRUE(png);
  const auto with = [&](std::vector<std::uint8_t> chunk, std::size_t at = kAfterHeader) {
    auto out = *png;
    out.insert(out.begin() + static_cast<std::ptrdiff_t>(at), chunk.begin(), chunk.end());
    return out;
  };
  const std::string comment = "Comment" + std::string(1, '\0') + std::string(120, 'x');

  // A real text chunk, and bytes after IEND, are fine.
  EXPECT_TRUE(decode_png(with(png_chunk("tEXt", comment, static_cast<std::uint32_t>(comment.size())))));
  EXPECT_TRUE(decode_png(with({1, 2, 3}, png->size())));

  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    const char* fault;
  };
  const Case cases[] = {
      // A couple of hundred bytes whose tEXt claims 1 GB: refused at once, not after a 1 GB buffer.
      {"tEXt claims 1 GB", with(png_chunk("tEXt", comment, 1'000'000'000)), "a chunk is longer than the data"},
      {"one byte too long", with(png_chunk("tEXt", comment, static_cast<std::uint32_t>(comment.size() + 5))),
       "a chunk is longer than the data"},
      {"length over 31 bits", with(png_chunk("tEXt", comment, 0x80000000u)), "a chunk length is out of range"},
      {"IDAT claims 1 GB", with(png_chunk("IDAT", "zz", 1'000'000'000)), "a chunk is longer than the data"},
      {"cut inside a chunk frame", std::vector<std::uint8_t>(png->begin(), png->begin() + kAfterHeader + 6),
       "the data ends before the IEND chunk"},
      {"no IEND", std::vector<std::uint8_t>(png->begin(), png->end() - 12), "the data ends before the IEND chunk"},
  };
  for (const auto& c : cases) {
    auto image = decode_png(c.bytes);
    ASSERT_FALSE(image) << c.what;
    EXPECT_EQ(image.error(), std::string("image decoding failed: ") + c.fault) << c.what;
  }
  EXPECT_EQ(cases[0].bytes.size(), png->size() + 140);
}

TEST(ClipboardImage, SizeChecksAndThePngLimit) {
  RgbaImage img{5, 4, std::vector<std::uint8_t>(5 * 4 * 4, 0x40)};
  for (std::size_t i = 0; i < img.pixels.size(); ++i) img.pixels[i] = static_cast<std::uint8_t>(i);
  auto item = image_item(img);
  ASSERT_TRUE(item);
  EXPECT_EQ(item->type, ClipboardItem::Type::image);
  EXPECT_EQ(item->width, 5u);
  EXPECT_EQ(item->height, 4u);
  ASSERT_TRUE(item->data_url.starts_with("data:image/png;base64,"));
  auto png = base64_decode(std::string_view(item->data_url).substr(22));
  ASSERT_TRUE(png);
  EXPECT_EQ(decode_png(*png)->pixels, img.pixels);

  // Bytes beyond width × height × 4 are ignored; too few, or a zero side, give nothing.
  RgbaImage longer = img;
  longer.pixels.resize(longer.pixels.size() + 9, 0xee);
  EXPECT_EQ(image_item(longer)->data_url, item->data_url);
  RgbaImage shorter = img;
  shorter.pixels.pop_back();
  EXPECT_FALSE(image_item(shorter));
  EXPECT_FALSE(image_item(RgbaImage{0, 4, img.pixels}));
  EXPECT_FALSE(image_item(RgbaImage{5, 0, img.pixels}));
  // Sides whose product overflows 32 bits: refused for want of bytes, never wrapped around.
  EXPECT_FALSE(image_item(RgbaImage{0x10000, 0x10000, img.pixels}));

  // A PNG of exactly the limit is taken, one byte over is not.
  EXPECT_TRUE(image_item(img, png->size()));
  EXPECT_FALSE(image_item(img, png->size() - 1));
  EXPECT_EQ(kMaxClipboardPngBytes, 5'000'000u);
}

}  // namespace
}  // namespace kestrova
