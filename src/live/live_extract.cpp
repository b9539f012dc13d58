#include "live/live_extract.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <vector>

#include "lib/secret_store.hpp"
#include "lib/text.hpp"
#include "live/live_fetch.hpp"
#include "live/live_keys.hpp"
#include "live/live_spec.hpp"

namespace kestrova {

namespace {

// As many characters as a text answer keeps; a picked text longer than that is cut to it, with a mark.
constexpr std::size_t kMaxPickedChars = 80;

// Digits with at most one leading "+", within 64 bits.
std::optional<std::uint64_t> read_index(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  for (char c : s)
    if (c < '0' || c > '9') return std::nullopt;
  std::uint64_t n = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), n);
  if (r.ec != std::errc{}) return std::nullopt;
  return n;
}

const json::Value* element(const json::Value& v, std::optional<std::uint64_t> index) {
  const json::Array* items = v.as_array();
  if (items == nullptr || !index || *index >= items->size()) return nullptr;
  return &(*items)[*index];
}

std::string quoted(std::string_view path) {
  std::string s = "\"";
  s.append(path).append("\"");
  return s;
}

// The first `count` Unicode scalar values of valid UTF-8 text.
std::string_view first_chars(std::string_view s, std::size_t count) {
  std::size_t i = 0;
  while (i < s.size() && count > 0) {
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
    --count;
  }
  return s.substr(0, i);
}

// One alternative: the scalar, or the failure naming `path`.
std::expected<json::Value, std::string> walk(const json::Value& root, std::string_view path) {
  const json::Value* current = &root;
  auto no_field = [&] { return std::unexpected("No field " + quoted(path) + " in the response"); };
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t dot = path.find('.', start);
    if (dot == std::string_view::npos) dot = path.size();
    std::string_view segment = path.substr(start, dot - start);
    start = dot + 1;
    if (segment.empty()) continue;

    const std::size_t bracket = segment.find('[');
    std::string_view name = segment.substr(0, bracket);
    std::string_view tail = bracket == std::string_view::npos ? std::string_view{} : segment.substr(bracket);
    if (!name.empty()) {
      if (current->is_object()) {
        const json::Value* member = nullptr;
        for (const json::Member& m : *current->as_object())
          if (m.key == name) member = &m.value;  // the last of repeated keys, as the reader's find
        current = member;
      } else {
        current = element(*current, read_index(name));
      }
      if (current == nullptr) return no_field();
    }
    while (!tail.empty()) {
      if (tail.front() != '[') return no_field();
      const std::size_t close = tail.find(']');
      if (close == std::string_view::npos) return no_field();
      current = element(*current, read_index(trim_space(tail.substr(1, close - 1))));
      if (current == nullptr) return no_field();
      tail.remove_prefix(close + 1);
    }
  }
  if (current->is_null()) return std::unexpected(quoted(path) + " is empty in the response");
  if (current->is_array() || current->is_object())
    return std::unexpected(quoted(path) + " is a group of values \u2014 pick a single one");
  if (const std::string* text = current->as_string(); text != nullptr && text->size() > kMaxPickedChars) {
    // A cell shows a line, not a document: a long text is cut, and says so, before it is kept and sent.
    const std::string_view head = first_chars(*text, kMaxPickedChars);
    if (head.size() < text->size()) return json::Value(std::string(head) + "\u2026");
  }
  return *current;
}

// The accepted number form: [+-] digits with at most one "." (a digit on one side), then [eE][+-]digits.
bool is_decimal_number(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exponent_digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++exponent_digits;
    if (exponent_digits == 0) return false;
  }
  return i == s.size();
}

// Whether a number out of double's range is too large (rather than too small): the power of ten of its first
// significant digit is positive.
bool overflows(std::string_view s) {
  long magnitude = 0;
  bool seen = false;
  bool after_point = false;
  std::size_t i = 0;
  for (; i < s.size() && s[i] != 'e' && s[i] != 'E'; ++i) {
    const char c = s[i];
    if (c == '.') {
      after_point = true;
    } else if (c >= '0' && c <= '9') {
      if (!seen && c == '0') {
        if (after_point) --magnitude;
      } else if (!seen) {
        seen = true;
        if (after_point) --magnitude;
      } else if (!after_point) {
        ++magnitude;
      }
    }
  }
  if (i < s.size()) {
    std::string_view e = s.substr(i + 1);
    bool negative = !e.empty() && e.front() == '-';
    if (!e.empty() && (e.front() == '+' || e.front() == '-')) e.remove_prefix(1);
    // Any exponent beyond a billion is as good as a billion: the digits before it are at most a few million,
    // so the sum below stays far inside the range of long, whatever the answer writes.
    constexpr long kExponentCap = 1'000'000'000;
    long exponent = 0;
    if (std::from_chars(e.data(), e.data() + e.size(), exponent).ec != std::errc{} || exponent > kExponentCap)
      exponent = kExponentCap;
    magnitude += negative ? -exponent : exponent;
  }
  return magnitude > 0;
}

}  // namespace

std::expected<json::Value, std::string> extract_json_path(const json::Value& value, std::string_view path) {
  if (path.find('|') == std::string_view::npos) return walk(value, path);
  std::optional<std::string> first_failure;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t bar = path.find('|', start);
    if (bar == std::string_view::npos) bar = path.size();
    auto picked = walk(value, trim_space(path.substr(start, bar - start)));
    if (picked) return picked;
    if (!first_failure) first_failure = std::move(picked.error());
    start = bar + 1;
  }
  return std::unexpected(std::move(*first_failure));
}

json::Value parse_text_value(std::string_view text) {
  const std::string_view trimmed = trim_space(text);
  std::string number;
  number.reserve(trimmed.size());
  for (char c : trimmed)
    if (c != ',') number.push_back(c);
  if (is_decimal_number(number)) {
    // from_chars takes no "+" and ignores the locale, which GTK sets for the whole process.
    std::string_view digits = number;
    if (digits.front() == '+') digits.remove_prefix(1);
    double d = 0;
    const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), d);
    if (r.ec == std::errc::result_out_of_range && !overflows(digits)) {
      return json::Value(digits.front() == '-' ? -0.0 : 0.0);
    }
    if (r.ec == std::errc{} && r.ptr == digits.data() + digits.size() && std::isfinite(d)) return json::Value(d);
  }
  return json::Value(std::string(first_chars(trimmed, kMaxPickedChars)));
}

std::expected<json::Value, std::string> run_live_spec(const LiveSpec& spec, HttpClient& http, SecretStore& secrets) {
  std::optional<std::string> key;
  if (spec.key_id) {
    auto stored = load_live_key_for(*spec.key_id, spec.url, secrets);
    if (!stored) return std::unexpected(std::move(stored.error()));
    key = std::move(*stored);
  }
  auto result = run_live_spec(spec, key, http);
  if (key) wipe(*key);
  return result;
}

std::expected<json::Value, std::string> run_live_spec(const LiveSpec& spec, const std::optional<std::string>& key,
                                                      HttpClient& http, std::chrono::milliseconds timeout) {
  if (spec.key_id && !key) return std::unexpected(std::string(kNoStoredKeyText));
  auto fetched = live_fetch(spec, spec.key_id ? key : std::nullopt, http, timeout);
  if (!fetched) return std::unexpected(std::move(fetched.error()));
  return extract_json_path(*fetched, spec.json_path);
}

}  // namespace kestrova
