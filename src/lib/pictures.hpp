// Pictures reach the pages by address. An image snippet holds its picture as a data address, a megabyte or
// more of text; sent inside every configuration, each page would keep its own copy in its script heap and the
// core one more for every window. Instead a page is given the picture's address on the pages' own scheme
// (kestrova-app://localhost/picture/<where>/<digest>), the engine loads it from the configuration the core
// holds, and a page's save that names it gets the picture back from there. The core holds each picture once,
// decoded, and makes its data address again only where it is written out (a save's text).
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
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

// Whether the snippet's picture goes to the pages by address: an image snippet holding a long data address,
// as its text or held.
bool picture_by_address(const Snippet& snippet);

struct PictureBytes {
  std::string mime;
  std::span<const std::uint8_t> bytes;
  std::shared_ptr<const void> owner;  // what keeps `bytes`, for as long as they are used
};

// A picture as the core holds it, once for every configuration that has it: its bytes when its data address is
// in the canonical base64 form (a quarter smaller than the text, and the text comes back from them byte for
// byte), else the text itself; its digest reckoned once.
class HeldPicture {
 public:
  explicit HeldPicture(std::string_view data_address);

  // Of the data address: equal addresses hold equal pictures, and a changed picture gets a new address.
  const std::string& digest() const { return digest_; }
  std::size_t text_size() const { return text_size_; }
  // The data address, handed on in pieces, never made whole.
  void write_text(const std::function<void(std::string_view)>& sink) const;
  std::string text() const;
  // Its type and bytes, `self` keeping them; nothing for a data address not in base64.
  static std::optional<PictureBytes> bytes_of(const std::shared_ptr<const HeldPicture>& self);

 private:
  std::string head_;  // "data:image/<type>...;base64," when decoded, else the whole data address
  std::vector<std::uint8_t> bytes_;
  bool decoded_ = false;
  std::size_t text_size_ = 0;
  std::string digest_;
};

// Every image snippet's long data address in `config` held as a picture (its text let go): for the
// configuration the core keeps.
void hold_pictures(AppConfig& config);

// The configuration as a page gets it: every picture that goes by address replaced by its address.
AppConfig config_for_pages(const AppConfig& config);

// A configuration a page sent, its pictures named by address put back from `held` (the configuration the core
// holds): the same held picture, not a copy. Fails, naming the snippet, when `held` has no such picture (any
// more).
std::expected<void, std::string> restore_pictures(AppConfig& from_page, const AppConfig& held);

// The picture at an address's path ("/picture/..."), from `held`; nothing when it holds none there.
std::optional<PictureBytes> picture_at(const AppConfig& held, std::string_view path);

}  // namespace kestrova
