#include "lib/pictures.hpp"

#include <sodium.h>

#include <array>
#include <charconv>

#include "lib/base64.hpp"

namespace kestrova {

namespace {

constexpr std::string_view kDataImage = "data:image/";
constexpr std::size_t kDigestBytes = 16;

bool starts_with_no_case(std::string_view text, std::string_view start) {
  if (text.size() < start.size()) return false;
  for (std::size_t i = 0; i < start.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != start[i]) return false;
  }
  return true;
}

// The picture's digest in hex: equal addresses hold equal pictures, and a changed picture gets a new address,
// so the engine's cache never shows an old one.
std::string digest_of(std::string_view content) {
  std::array<unsigned char, kDigestBytes> digest{};
  crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(content.data()),
                     content.size(), nullptr, 0);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (const unsigned char b : digest) {
    hex.push_back(kHex[b >> 4]);
    hex.push_back(kHex[b & 0x0F]);
  }
  return hex;
}

// Where an address says its picture stands ("<page index>-<snippet index>", a hint: the configuration may have
// changed since), and its digest, which decides.
struct Named {
  std::size_t page = 0;
  std::size_t snippet = 0;
  std::string_view digest;
};

std::optional<Named> named_by(std::string_view rest) {
  const std::size_t dash = rest.find('-');
  const std::size_t slash = rest.find('/');
  if (dash == std::string_view::npos || slash == std::string_view::npos || dash > slash) return std::nullopt;
  Named named;
  auto number = [](std::string_view text, std::size_t& out) {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc{} && end == text.data() + text.size() && !text.empty();
  };
  if (!number(rest.substr(0, dash), named.page) || !number(rest.substr(dash + 1, slash - dash - 1), named.snippet))
    return std::nullopt;
  named.digest = rest.substr(slash + 1);
  if (named.digest.size() != kDigestBytes * 2) return std::nullopt;
  return named;
}

// The digest of the snippet's picture: reckoned once for a held one.
std::string digest_of(const Snippet& s) { return s.picture ? s.picture.held->digest() : digest_of(s.content); }

// The snippet in `held` whose picture `named` stands for: at its place when it is still there, else wherever.
const Snippet* find_picture(const AppConfig& held, const Named& named) {
  if (named.page < held.pages.size() && named.snippet < held.pages[named.page].snippets.size()) {
    const Snippet& s = held.pages[named.page].snippets[named.snippet];
    if (picture_by_address(s) && digest_of(s) == named.digest) return &s;
  }
  for (const Page& page : held.pages)
    for (const Snippet& s : page.snippets)
      if (picture_by_address(s) && digest_of(s) == named.digest) return &s;
  return nullptr;
}

// A data address's picture type ("image/png") and its base64 text; nothing when it is not in base64.
struct Parts {
  std::string_view mime;
  std::string_view base64;
};

std::optional<Parts> parts_of(std::string_view text) {
  // data:image/<type>[;<parameter>]*;base64,<bytes>
  const std::size_t comma = text.find(',');
  if (comma == std::string_view::npos || comma < kDataImage.size()) return std::nullopt;
  const std::string_view header = text.substr(5, comma - 5);
  if (!header.ends_with(";base64")) return std::nullopt;
  return Parts{header.substr(0, header.find(';')), text.substr(comma + 1)};
}

}  // namespace

bool operator==(const PictureRef& a, const PictureRef& b) {
  if (a.held == b.held) return true;
  return a.held != nullptr && b.held != nullptr && a.held->digest() == b.held->digest() &&
         a.held->text_size() == b.held->text_size();
}

HeldPicture::HeldPicture(std::string_view data_address)
    : text_size_(data_address.size()), digest_(digest_of(data_address)) {
  // Only a text that its bytes write back the same is held as them: strict base64 has one form for each.
  if (const auto parts = parts_of(data_address)) {
    if (auto bytes = base64_decode(parts->base64)) {
      head_ = data_address.substr(0, data_address.size() - parts->base64.size());
      bytes_ = std::move(*bytes);
      bytes_.shrink_to_fit();
      decoded_ = true;
      return;
    }
  }
  head_ = data_address;
}

void HeldPicture::write_text(const std::function<void(std::string_view)>& sink) const {
  sink(head_);
  if (!decoded_) return;
  // A few hundred kilobytes at a time: the text of a big picture is never made whole.
  constexpr std::size_t kPieceBytes = 3 * 64 * 1024;
  std::string piece;
  for (std::size_t at = 0; at < bytes_.size(); at += kPieceBytes) {
    piece.clear();
    base64_append(piece, std::span(bytes_).subspan(at, std::min(kPieceBytes, bytes_.size() - at)));
    sink(piece);
  }
}

std::string HeldPicture::text() const {
  std::string out;
  out.reserve(text_size_);
  write_text([&](std::string_view piece) { out.append(piece); });
  return out;
}

std::optional<PictureBytes> HeldPicture::bytes_of(const std::shared_ptr<const HeldPicture>& self) {
  const auto parts = parts_of(self->head_);
  if (!parts) return std::nullopt;
  if (self->decoded_) return PictureBytes{std::string(parts->mime), self->bytes_, self};
  auto bytes = base64_decode(parts->base64);
  if (!bytes) return std::nullopt;
  auto owner = std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes));
  return PictureBytes{std::string(parts->mime), *owner, owner};
}

bool picture_by_address(const Snippet& snippet) {
  if (snippet.picture) return true;
  return snippet.content_type == "image" && snippet.content.size() >= kPictureByAddressBytes &&
         starts_with_no_case(snippet.content, kDataImage);
}

void hold_pictures(AppConfig& config) {
  for (Page& page : config.pages) {
    for (Snippet& snippet : page.snippets) {
      if (snippet.picture || !picture_by_address(snippet)) continue;
      snippet.picture.held = std::make_shared<const HeldPicture>(snippet.content);
      std::string().swap(snippet.content);
    }
  }
}

AppConfig config_for_pages(const AppConfig& config) {
  // Every field is copied as it is, the pictures excepted: they are never copied at all.
  AppConfig out{.hotkey = config.hotkey,
                .pages = {},
                .theme = config.theme,
                .custom_theme = config.custom_theme,
                .saved_themes = config.saved_themes,
                .page_hotkeys = config.page_hotkeys,
                .pin_enabled = config.pin_enabled,
                .overlay_shortcuts = config.overlay_shortcuts,
                .added_library_pages = config.added_library_pages,
                .onboarding_completed = config.onboarding_completed,
                .analytics_enabled = config.analytics_enabled,
                .install_id = config.install_id,
                .install_date = config.install_date,
                .last_ping_date = config.last_ping_date,
                .personas_selected = config.personas_selected,
                .usage_tracking_enabled = config.usage_tracking_enabled};
  out.pages.reserve(config.pages.size());
  for (std::size_t p = 0; p < config.pages.size(); ++p) {
    const Page& page = config.pages[p];
    Page& copy = out.pages.emplace_back(Page{.id = page.id,
                                             .name = page.name,
                                             .cell_budget = page.cell_budget,
                                             .snippets = {},
                                             .color = page.color,
                                             .emoji = page.emoji,
                                             .kind = page.kind,
                                             .clipboard_config = page.clipboard_config});
    copy.snippets.reserve(page.snippets.size());
    for (std::size_t s = 0; s < page.snippets.size(); ++s) {
      const Snippet& snippet = page.snippets[s];
      if (!picture_by_address(snippet)) {
        copy.snippets.push_back(snippet);
        continue;
      }
      copy.snippets.push_back(Snippet{.id = snippet.id,
                                      .name = snippet.name,
                                      .content = std::string(kPictureAddressStart) + std::to_string(p) + "-" +
                                                 std::to_string(s) + "/" + digest_of(snippet),
                                      .description = snippet.description,
                                      .content_type = snippet.content_type,
                                      .size = snippet.size,
                                      .col = snippet.col,
                                      .row = snippet.row,
                                      .col_span = snippet.col_span,
                                      .row_span = snippet.row_span,
                                      .imported = snippet.imported,
                                      .picture = {}});
    }
  }
  return out;
}

std::expected<void, std::string> restore_pictures(AppConfig& from_page, const AppConfig& held) {
  for (Page& page : from_page.pages) {
    for (Snippet& snippet : page.snippets) {
      if (snippet.picture || !snippet.content.starts_with(kPictureAddressStart)) continue;
      const auto named = named_by(std::string_view(snippet.content).substr(kPictureAddressStart.size()));
      const Snippet* picture = named ? find_picture(held, *named) : nullptr;
      if (picture == nullptr)
        return std::unexpected("the picture of snippet \"" + snippet.name + "\" is not held any more");
      snippet.content = picture->content;
      snippet.picture = picture->picture;
    }
  }
  return {};
}

std::optional<PictureBytes> picture_at(const AppConfig& held, std::string_view path) {
  if (!path.starts_with(kPicturePathStart)) return std::nullopt;
  const auto named = named_by(path.substr(kPicturePathStart.size()));
  if (!named) return std::nullopt;
  const Snippet* found = find_picture(held, *named);
  if (found == nullptr) return std::nullopt;
  if (found->picture) return HeldPicture::bytes_of(found->picture.held);
  // A picture not held yet (a configuration made in a test, say): decoded from its text for this answer.
  return HeldPicture::bytes_of(std::make_shared<const HeldPicture>(found->content));
}

}  // namespace kestrova
