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

// The content of the picture `named` stands for in `held`: at its place when it is still there, else wherever.
const std::string* find_picture(const AppConfig& held, const Named& named) {
  if (named.page < held.pages.size() && named.snippet < held.pages[named.page].snippets.size()) {
    const Snippet& s = held.pages[named.page].snippets[named.snippet];
    if (picture_by_address(s) && digest_of(s.content) == named.digest) return &s.content;
  }
  for (const Page& page : held.pages)
    for (const Snippet& s : page.snippets)
      if (picture_by_address(s) && digest_of(s.content) == named.digest) return &s.content;
  return nullptr;
}

}  // namespace

bool picture_by_address(const Snippet& snippet) {
  return snippet.content_type == "image" && snippet.content.size() >= kPictureByAddressBytes &&
         starts_with_no_case(snippet.content, kDataImage);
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
                                                 std::to_string(s) + "/" + digest_of(snippet.content),
                                      .description = snippet.description,
                                      .content_type = snippet.content_type,
                                      .size = snippet.size,
                                      .col = snippet.col,
                                      .row = snippet.row,
                                      .col_span = snippet.col_span,
                                      .row_span = snippet.row_span,
                                      .imported = snippet.imported});
    }
  }
  return out;
}

std::expected<void, std::string> restore_pictures(AppConfig& from_page, const AppConfig& held) {
  for (Page& page : from_page.pages) {
    for (Snippet& snippet : page.snippets) {
      if (!snippet.content.starts_with(kPictureAddressStart)) continue;
      const auto named = named_by(std::string_view(snippet.content).substr(kPictureAddressStart.size()));
      const std::string* picture = named ? find_picture(held, *named) : nullptr;
      if (picture == nullptr)
        return std::unexpected("the picture of snippet \"" + snippet.name + "\" is not held any more");
      snippet.content = *picture;
    }
  }
  return {};
}

std::optional<PictureBytes> picture_at(const AppConfig& held, std::string_view path) {
  if (!path.starts_with(kPicturePathStart)) return std::nullopt;
  const auto named = named_by(path.substr(kPicturePathStart.size()));
  if (!named) return std::nullopt;
  const std::string* picture = find_picture(held, *named);
  if (picture == nullptr) return std::nullopt;
  // data:image/<type>[;<parameter>]*;base64,<bytes>
  const std::string_view text(*picture);
  const std::size_t comma = text.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  const std::string_view header = text.substr(5, comma - 5);
  if (!header.ends_with(";base64")) return std::nullopt;
  auto bytes = base64_decode(text.substr(comma + 1));
  if (!bytes) return std::nullopt;
  return PictureBytes{std::string(header.substr(0, header.find(';'))), std::move(*bytes)};
}

}  // namespace kestrova
