/*
 * Answers the shell's lookups and access questions from an already built AppContext. A page
 * request is decoded and tried against the sorted asset table, a service call is matched against
 * the grants of its window, and a navigation is compared with the page already loaded. Nothing
 * here changes the context, and the pointers handed out point into its vectors, so they last only
 * as long as those stay untouched.
 */
#include "lib/app_context.hpp"

#include <algorithm>

namespace kestrova {

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes %XX; bytes that do not form valid UTF-8 afterwards become U+FFFD.
std::string percent_decode(std::string_view in) {
  std::string bytes;
  for (std::size_t i = 0; i < in.size(); ++i) {
    // An incomplete or non-hex escape is kept literally: "%4" and "%zz" come out unchanged, while
    // "%41" becomes "A".
    if (in[i] == '%' && i + 2 < in.size()) {
      int hi = hex_digit(in[i + 1]), lo = hex_digit(in[i + 2]);
      if (hi >= 0 && lo >= 0) {
        bytes.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    bytes.push_back(in[i]);
  }
  std::string out;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  for (std::size_t i = 0; i < n;) {
    unsigned char c = p[i];
    // The lead byte gives the sequence length; 0 marks a stray continuation byte or an impossible
    // lead.
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    bool ok = len != 0 && i + len <= n;
    for (std::size_t k = 1; ok && k < len; ++k) ok = (p[i + k] & 0xC0) == 0x80;
    if (ok && len > 1) {
      std::uint32_t cp = c & (0x7F >> len);
      for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (p[i + k] & 0x3F);
      // The smallest code point for each length, indexed by `len`, rejects overlong forms: C0 80
      // decodes to 0, below 0x80.
      static constexpr std::uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
      ok = cp >= kMin[len] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
    }
    if (!ok) {
      out += "\xEF\xBF\xBD";
      // Only one byte is skipped, so a valid character right after a broken lead byte is still
      // read.
      ++i;
      continue;
    }
    out.append(bytes, i, len);
    i += len;
  }
  return out;
}

}  // namespace

const WindowSpec* AppContext::window(std::string_view label) const {
  for (const WindowSpec& w : windows)
    if (w.label == label) return &w;
  return nullptr;
}

const Asset* AppContext::asset(std::string_view path) const {
  // The binary search relies on `assets` being sorted by path in the same byte order.
  auto it = std::lower_bound(assets.begin(), assets.end(), path,
                             [](const Asset& a, std::string_view p) { return a.path < p; });
  return it != assets.end() && it->path == path ? &*it : nullptr;
}

const Asset* find_asset(const AppContext& context, std::string_view request_path) {
  if (request_path.ends_with('/')) request_path.remove_suffix(1);
  std::string path = percent_decode(request_path);
  if (path.empty()) path = "index.html";
  else if (path.front() == '/') path.erase(0, 1);
  // "/settings" tries "/settings", "/settings.html", "/settings/index.html", then "/index.html",
  // so null comes back only when that last page is absent too.
  for (const std::string& candidate : {path, path + ".html", path + "/index.html", std::string("index.html")})
    if (const Asset* a = context.asset("/" + candidate)) return a;
  return nullptr;
}

bool glob_match(std::string_view pattern, std::string_view text) {
  if (pattern.empty()) return text.empty();
  if (pattern.front() == '*') {
    while (pattern.starts_with('*')) pattern.remove_prefix(1);
    // `i` runs up to the text's size so that the star can also match nothing or the whole rest.
    for (std::size_t i = 0; i <= text.size(); ++i)
      if (glob_match(pattern, text.substr(i))) return true;
    return false;
  }
  return !text.empty() && pattern.front() == text.front() && glob_match(pattern.substr(1), text.substr(1));
}

Permission check_permission(const AppContext& context, std::string_view window, std::string_view command,
                            std::optional<std::string_view> argument) {
  auto it = context.permissions.find(window);
  if (it == context.permissions.end()) return Permission::denied;
  // The first grant naming the command decides; later ones for it are not consulted, and an empty
  // scope list matches no argument.
  for (const Grant& g : it->second) {
    if (g.command != command) continue;
    if (!g.scope) return Permission::allowed;
    if (!argument) return Permission::out_of_scope;
    for (const std::string& pattern : *g.scope)
      if (glob_match(pattern, *argument)) return Permission::allowed;
    return Permission::out_of_scope;
  }
  return Permission::denied;
}

std::string not_allowed_text(std::string_view command) {
  std::string s = "Command ";
  s.append(command).append(" not allowed by ACL");
  return s;
}

std::string_view content_security_policy() {
  // The scheme is spelled out here and has to change together with `kAssetScheme`.
  return "script-src kestrova-app:; object-src 'none'; frame-src 'none'; child-src 'none'; worker-src kestrova-app:; "
         "base-uri 'none'; form-action 'none'; img-src kestrova-app: data: blob:; "
         "connect-src kestrova-app: data: https:";
}

bool is_own_page(std::string_view uri) {
  // The origin must end where the path begins, so "kestrova-app://localhost.evil/" does not pass.
  return uri.starts_with(kAssetOrigin) && uri.size() > kAssetOrigin.size() && uri[kAssetOrigin.size()] == '/';
}

bool may_navigate(std::string_view own, std::string_view uri, bool followed_link) {
  // Without a "#" the whole address is kept, query included, so a different query counts as
  // another document.
  const auto document = [](std::string_view u) { return u.substr(0, u.find('#')); };
  if (!is_own_page(uri) || document(uri) != document(own)) return false;
  return !followed_link || uri.find('#') != std::string_view::npos;
}

}  // namespace kestrova
