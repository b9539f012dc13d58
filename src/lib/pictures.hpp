// Pictures reach the pages by address. An image snippet holds its picture as a data address, a megabyte or
// more of text; sent inside every configuration, each page would keep its own copy in its script heap and the
// core one more for every window. Instead a page is given the picture's address on the pages' own scheme
// (kestrova-app://localhost/picture/<where>/<digest>), the engine loads it from the configuration the core
// holds, and a page's save that names it gets the picture back from there.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/config.hpp"

namespace kestrova {

// A picture this long or longer goes by address; a shorter one stays in its snippet.
inline constexpr std::size_t kPictureByAddressBytes = 16 * 1024;

// The addresses' start, and their path's.
inline constexpr std::string_view kPictureAddressStart = "kestrova-app://localhost/picture/";
inline constexpr std::string_view kPicturePathStart = "/picture/";

// Whether the snippet's picture goes to the pages by address: an image snippet holding a long data address.
bool picture_by_address(const Snippet& snippet);

// The configuration as a page gets it: every picture that goes by address replaced by its address.
AppConfig config_for_pages(const AppConfig& config);

// A configuration a page sent, its pictures named by address put back from `held` (the configuration the core
// holds). Fails, naming the snippet, when `held` has no such picture (any more).
std::expected<void, std::string> restore_pictures(AppConfig& from_page, const AppConfig& held);

struct PictureBytes {
  std::string mime;
  std::vector<std::uint8_t> bytes;
};

// The picture at an address's path ("/picture/..."), decoded from `held`; nothing when it holds none there.
std::optional<PictureBytes> picture_at(const AppConfig& held, std::string_view path);

}  // namespace kestrova
