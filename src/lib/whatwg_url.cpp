/*
 * Parses and rewrites a URL in the WHATWG manner for non-special schemes only; text that does not
 * parse, or has a scheme such as "http" or "file", yields nothing. The text is stripped and its
 * scheme lowercased, then fragment and query are cut off, and what remains is read as an authority
 * with a path, a path alone or an opaque path. The output is built in that order, each part
 * passing through the encoder with its own character set. The helpers keep no state between calls.
 */
#include "lib/whatwg_url.hpp"

#include <array>
#include <vector>

namespace kestrova {

namespace {

bool is_c0_or_space(unsigned char c) { return c <= 0x20; }
bool is_alpha(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The percent-encode sets of the standard, each a superset of the C0 control set (which covers every byte
// outside printable ASCII).
enum class Set { c0, fragment, query, path, userinfo };

// No set holds "%", so escapes already in the input pass through and are not encoded twice.
bool in_set(unsigned char c, Set set) {
  if (c < 0x20 || c > 0x7e) return true;
  switch (set) {
    case Set::c0: return false;
    case Set::fragment: return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
    case Set::query: return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
    case Set::path:
      return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>' || c == '?' || c == '`' || c == '{' ||
             c == '}';
    case Set::userinfo:
      return in_set(c, Set::path) || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' ||
             (c >= '[' && c <= '^') || c == '|';
  }
  return false;
}

void encode(std::string& out, std::string_view s, Set set) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char ch : s) {
    // The unsigned value is needed for the range tests and the table index, since a plain char may
    // be negative: byte 0xC3 becomes "%C3".
    auto c = static_cast<unsigned char>(ch);
    if (in_set(c, set)) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
}

bool is_special(std::string_view scheme) {
  for (std::string_view s : {"http", "https", "ws", "wss", "ftp", "file"})
    if (scheme == s) return true;
  return false;
}

// Forbidden in an opaque host ("%" is allowed there).
bool forbidden_host_char(unsigned char c) {
  switch (c) {
    case 0: case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':': case '<': case '>':
    case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
      return true;
    default:
      return false;
  }
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

bool single_dot(std::string_view s) { return s == "." || equals_ignoring_case(s, "%2e"); }
bool double_dot(std::string_view s) {
  return s == ".." || equals_ignoring_case(s, ".%2e") || equals_ignoring_case(s, "%2e.") ||
         equals_ignoring_case(s, "%2e%2e");
}

// A path that starts with "/": its segments encoded, "." dropped and ".." taking the segment before it away.
std::string serialise_path(std::string_view path) {
  // `path` must not be empty, as substr(1) would throw. Empty segments are kept, so "/a//b" comes
  // out unchanged.
  std::vector<std::string> segments;
  std::string_view rest = path.substr(1);
  for (;;) {
    std::size_t slash = rest.find('/');
    std::string_view seg = rest.substr(0, slash);
    bool last = slash == std::string_view::npos;
    if (double_dot(seg)) {
      // At the root there is nothing to take away, so "/../b" becomes "/b".
      if (!segments.empty()) segments.pop_back();
      // A dot segment at the end leaves an empty one behind, which keeps the final slash: "/a/.."
      // becomes "/" and "/a/." becomes "/a/".
      if (last) segments.emplace_back();
    } else if (single_dot(seg)) {
      if (last) segments.emplace_back();
    } else {
      std::string s;
      encode(s, seg, Set::path);
      segments.push_back(std::move(s));
    }
    if (last) break;
    rest.remove_prefix(slash + 1);
  }
  std::string out;
  for (const std::string& s : segments) out.append("/").append(s);
  return out;
}

}  // namespace

// Without a ":" the whole text is returned, and the letters keep their case.
std::string_view url_scheme(std::string_view url) { return url.substr(0, url.find(':')); }

std::optional<std::string> whatwg_url(std::string_view text) {
  // Leading and trailing C0 controls and spaces go; tabs and line breaks anywhere go.
  while (!text.empty() && is_c0_or_space(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && is_c0_or_space(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  std::string input;
  for (char c : text)
    if (c != '\t' && c != '\n' && c != '\r') input += c;

  std::size_t colon = input.find(':');
  if (colon == std::string::npos || colon == 0 || !is_alpha(static_cast<unsigned char>(input[0]))) return std::nullopt;
  std::string scheme;
  for (std::size_t i = 0; i < colon; ++i) {
    auto c = static_cast<unsigned char>(input[i]);
    if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
    scheme += lower(input[i]);
  }
  // Compared after lowercasing, so "HTTP:" is refused as well.
  if (is_special(scheme)) return std::nullopt;

  // The views from here on point into `input`, which must stay unchanged until the result is
  // built.
  std::string_view rest = std::string_view(input).substr(colon + 1);
  // The fragment and the query are cut off first: neither can hold the other's delimiter before it.
  std::optional<std::string_view> fragment, query;
  // The fragment goes first because a "?" after "#" belongs to it: "ke:a#b?c" has the fragment
  // "b?c" and no query.
  if (std::size_t hash = rest.find('#'); hash != std::string_view::npos) {
    fragment = rest.substr(hash + 1);
    rest = rest.substr(0, hash);
  }
  if (std::size_t q = rest.find('?'); q != std::string_view::npos) {
    query = rest.substr(q + 1);
    rest = rest.substr(0, q);
  }

  std::string out = scheme + ":";
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    std::size_t end = rest.find('/');
    std::string_view authority = rest.substr(0, end);
    std::string_view path = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    std::string_view userinfo;
    bool has_userinfo = false;
    // The last "@" ends the userinfo; earlier ones are part of it and get encoded, so "a@b@h" is
    // written "a%40b@h".
    if (std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
      userinfo = authority.substr(0, at);
      authority = authority.substr(at + 1);
      has_userinfo = true;
    }
    std::string_view host = authority, port;
    bool has_port = false;
    // A bracketed authority is not split at its colons; it reaches the refusal below whole.
    if (std::size_t c = authority.rfind(':'); c != std::string_view::npos && !authority.starts_with('[')) {
      host = authority.substr(0, c);
      port = authority.substr(c + 1);
      has_port = true;
    }
    if (host.starts_with('[')) return std::nullopt;  // IPv6 hosts are never ours
    for (char c : host)
      if (forbidden_host_char(static_cast<unsigned char>(c))) return std::nullopt;
    if (host.empty() && (has_userinfo || has_port)) return std::nullopt;
    unsigned long port_number = 0;
    for (char c : port) {
      if (!is_digit(static_cast<unsigned char>(c))) return std::nullopt;
      port_number = port_number * 10 + static_cast<unsigned long>(c - '0');
      // Checked after each digit, so a long run of digits cannot overflow the number.
      if (port_number > 65535) return std::nullopt;
    }
    out += "//";
    // Credentials are written only when one of them is there: "ke://:@h" is "ke://h", as it reads back.
    const std::size_t c = userinfo.find(':');
    const std::string_view username = userinfo.substr(0, c);
    const std::string_view password = c == std::string_view::npos ? std::string_view() : userinfo.substr(c + 1);
    if (!username.empty() || !password.empty()) {
      encode(out, username, Set::userinfo);
      if (!password.empty()) {
        out += ':';
        encode(out, password, Set::userinfo);
      }
      out += '@';
    }
    encode(out, host, Set::c0);
    // Written from the number, which drops leading zeros: ":0080" becomes ":80". An empty port
    // loses its colon.
    if (!port.empty()) out.append(":").append(std::to_string(port_number));
    if (!path.empty()) out += serialise_path(path);
  } else if (rest.starts_with('/')) {
    std::string path = serialise_path(rest);
    // A path that would read as an authority is kept apart from the scheme.
    if (path.starts_with("//")) out += "/.";
    out += path;
  } else {
    // An opaque path has no segments: dots stay, and so do inner spaces, as in "ke:a b".
    encode(out, rest, Set::c0);
  }
  // Tested for presence and not for content, so the bare "?" of "ke:x?" is kept; the fragment is
  // treated alike.
  if (query) {
    out += '?';
    encode(out, *query, Set::query);
  }
  if (fragment) {
    out += '#';
    encode(out, *fragment, Set::fragment);
  }
  return out;
}

}  // namespace kestrova
