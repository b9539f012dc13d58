// The JSON tree: the strict reader (UTF-8 checked, positions in its failure texts) and the writer that the
// compact and indented forms share.
#include "lib/json.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace kestrova::json {

Value::Value(std::int64_t i) {
  if (i < 0) {
    data = i;
  } else {
    data = static_cast<std::uint64_t>(i);
  }
}

const Value* Value::find(std::string_view key) const {
  const auto* members = as_object();
  if (members == nullptr) return nullptr;
  for (auto it = members->rbegin(); it != members->rend(); ++it) {
    if (it->key == key) return &it->value;
  }
  return nullptr;
}

bool operator==(const Value& a, const Value& b) { return a.data == b.data; }

std::size_t invalid_utf8_at(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = p + bytes.size();
  const auto* begin = p;
  while (p < end) {
    const unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    int extra = 0;
    std::uint32_t cp = 0;
    if ((c & 0xE0) == 0xC0) {
      extra = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      cp = c & 0x07;
    } else {
      return static_cast<std::size_t>(p - begin);
    }
    if (end - p <= extra) return static_cast<std::size_t>(p - begin);
    for (int i = 1; i <= extra; ++i) {
      if ((p[i] & 0xC0) != 0x80) return static_cast<std::size_t>(p - begin);
      cp = (cp << 6) | (p[i] & 0x3F);
    }
    static constexpr std::uint32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMinimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      return static_cast<std::size_t>(p - begin);
    }
    p += extra + 1;
  }
  return std::string_view::npos;
}

bool is_valid_utf8(std::string_view bytes) { return invalid_utf8_at(bytes) == std::string_view::npos; }

namespace {

void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

class Parser {
 public:
  Parser(std::string_view text, ParseOptions options) : text_(text), options_(options) {}

  // Where each value starts, in the order the values begin in the text.
  void record_starts(std::vector<std::size_t>* starts) { starts_ = starts; }

  std::expected<Value, std::string> run() {
    skip_space();
    if (at_end()) return fail("EOF while parsing a value");
    Value v;
    if (!parse_value(v, 1)) return std::unexpected(error_);
    skip_space();
    if (!at_end()) return fail("trailing characters");
    return v;
  }

 private:
  bool at_end() const { return pos_ >= text_.size(); }
  char peek() const { return text_[pos_]; }

  void skip_space() {
    while (!at_end()) {
      const char c = peek();
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
      ++pos_;
    }
  }

  std::unexpected<std::string> fail(std::string_view message) {
    set_error(message);
    return std::unexpected(error_);
  }

  bool set_error(std::string_view message) {
    std::size_t line = 1;
    std::size_t column = 0;
    const std::size_t upto = std::min(pos_ + (at_end() ? 0 : 1), text_.size());
    for (std::size_t i = 0; i < upto; ++i) {
      if (text_[i] == '\n') {
        ++line;
        column = 0;
      } else {
        ++column;
      }
    }
    error_ = std::string(message) + " at line " + std::to_string(line) + " column " + std::to_string(column);
    return false;
  }

  bool parse_value(Value& out, int depth) {
    if (at_end()) return set_error("EOF while parsing a value");
    if (starts_ != nullptr) starts_->push_back(pos_);
    switch (peek()) {
      case '{':
        return parse_object(out, depth);
      case '[':
        return parse_array(out, depth);
      case '"': {
        std::string s;
        if (!parse_string(s)) return false;
        out.data = std::move(s);
        return true;
      }
      case 't':
        return parse_literal("true", out, Value(true));
      case 'f':
        return parse_literal("false", out, Value(false));
      case 'n':
        return parse_literal("null", out, Value(nullptr));
      default:
        if (peek() == '-' || (peek() >= '0' && peek() <= '9')) return parse_number(out);
        return set_error("expected value");
    }
  }

  bool parse_literal(std::string_view word, Value& out, Value value) {
    if (text_.substr(pos_, word.size()) != word) {
      // Point at the first character that differs, as a reader would look for it.
      while (!at_end() && !word.empty() && peek() == word.front()) {
        ++pos_;
        word.remove_prefix(1);
      }
      return set_error(at_end() ? "EOF while parsing a value" : "expected ident");
    }
    pos_ += word.size();
    out = std::move(value);
    return true;
  }

  bool enter(int depth) {
    if (depth >= options_.max_depth) return set_error("recursion limit exceeded");
    return true;
  }

  bool parse_array(Value& out, int depth) {
    if (!enter(depth)) return false;
    ++pos_;
    Array items;
    skip_space();
    if (!at_end() && peek() == ']') {
      ++pos_;
      out.data = std::move(items);
      return true;
    }
    while (true) {
      skip_space();
      Value item;
      if (!parse_value(item, depth + 1)) return false;
      items.push_back(std::move(item));
      skip_space();
      if (at_end()) return set_error("EOF while parsing a list");
      if (peek() == ',') {
        ++pos_;
        skip_space();
        if (!at_end() && peek() == ']') return set_error("trailing comma");
        continue;
      }
      if (peek() == ']') {
        ++pos_;
        break;
      }
      return set_error("expected `,` or `]`");
    }
    out.data = std::move(items);
    return true;
  }

  bool parse_object(Value& out, int depth) {
    if (!enter(depth)) return false;
    ++pos_;
    Object members;
    skip_space();
    if (!at_end() && peek() == '}') {
      ++pos_;
      out.data = std::move(members);
      return true;
    }
    while (true) {
      skip_space();
      if (at_end()) return set_error("EOF while parsing an object");
      if (peek() != '"') return set_error("key must be a string");
      Member m;
      if (!parse_string(m.key)) return false;
      skip_space();
      if (at_end()) return set_error("EOF while parsing an object");
      if (peek() != ':') return set_error("expected `:`");
      ++pos_;
      skip_space();
      if (!parse_value(m.value, depth + 1)) return false;
      members.push_back(std::move(m));
      skip_space();
      if (at_end()) return set_error("EOF while parsing an object");
      if (peek() == ',') {
        ++pos_;
        skip_space();
        if (!at_end() && peek() == '}') return set_error("trailing comma");
        continue;
      }
      if (peek() == '}') {
        ++pos_;
        break;
      }
      return set_error("expected `,` or `}`");
    }
    if (options_.keys == Keys::sorted) sort_members(members);
    out.data = std::move(members);
    return true;
  }

  // Sorted by key bytes; of repeated keys the last one written stays.
  static void sort_members(Object& members) {
    std::stable_sort(members.begin(), members.end(), [](const Member& a, const Member& b) { return a.key < b.key; });
    Object unique;
    unique.reserve(members.size());
    for (auto& m : members) {
      if (!unique.empty() && unique.back().key == m.key) {
        unique.back().value = std::move(m.value);
      } else {
        unique.push_back(std::move(m));
      }
    }
    members = std::move(unique);
  }

  bool parse_hex4(std::uint32_t& out) {
    out = 0;
    for (int i = 0; i < 4; ++i) {
      if (at_end()) return set_error("EOF while parsing a string");
      const char c = peek();
      std::uint32_t digit = 0;
      if (c >= '0' && c <= '9') {
        digit = static_cast<std::uint32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        digit = static_cast<std::uint32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        digit = static_cast<std::uint32_t>(c - 'A' + 10);
      } else {
        return set_error("invalid escape");
      }
      out = out * 16 + digit;
      ++pos_;
    }
    return true;
  }

  bool parse_string(std::string& out) {
    ++pos_;  // the opening quote
    const std::size_t start = pos_;
    // Fast path: a run of plain bytes is copied at once.
    while (true) {
      const std::size_t run_start = pos_;
      while (!at_end()) {
        const auto c = static_cast<unsigned char>(peek());
        if (c == '"' || c == '\\' || c < 0x20) break;
        ++pos_;
      }
      out.append(text_.substr(run_start, pos_ - run_start));
      if (at_end()) return set_error("EOF while parsing a string");
      const char c = peek();
      if (c == '"') {
        ++pos_;
        break;
      }
      if (static_cast<unsigned char>(c) < 0x20) {
        return set_error("control character (\\u0000-\\u001F) found while parsing a string");
      }
      ++pos_;  // the backslash
      if (at_end()) return set_error("EOF while parsing a string");
      const char e = peek();
      ++pos_;
      switch (e) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '/': out.push_back('/'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
          std::uint32_t cp = 0;
          if (!parse_hex4(cp)) return false;
          if (cp >= 0xDC00 && cp <= 0xDFFF) return set_error("lone leading surrogate in hex escape");
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (text_.substr(pos_, 2) != "\\u") return set_error("unexpected end of hex escape");
            pos_ += 2;
            std::uint32_t low = 0;
            if (!parse_hex4(low)) return false;
            if (low < 0xDC00 || low > 0xDFFF) return set_error("lone leading surrogate in hex escape");
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          }
          append_utf8(out, cp);
          break;
        }
        default:
          --pos_;
          return set_error("invalid escape");
      }
    }
    if (!is_valid_utf8(text_.substr(start, pos_ - 1 - start))) {
      return set_error("invalid unicode code point");
    }
    return true;
  }

  bool parse_number(Value& out) {
    const std::size_t start = pos_;
    const bool negative = peek() == '-';
    if (negative) ++pos_;
    if (at_end()) return set_error("EOF while parsing a value");
    if (peek() == '0') {
      ++pos_;
      if (!at_end() && peek() >= '0' && peek() <= '9') return set_error("invalid number");
    } else if (peek() >= '1' && peek() <= '9') {
      while (!at_end() && peek() >= '0' && peek() <= '9') ++pos_;
    } else {
      return set_error("invalid number");
    }
    bool is_float = false;
    if (!at_end() && peek() == '.') {
      is_float = true;
      ++pos_;
      if (at_end() || peek() < '0' || peek() > '9') return set_error("invalid number");
      while (!at_end() && peek() >= '0' && peek() <= '9') ++pos_;
    }
    if (!at_end() && (peek() == 'e' || peek() == 'E')) {
      is_float = true;
      ++pos_;
      if (!at_end() && (peek() == '+' || peek() == '-')) ++pos_;
      if (at_end() || peek() < '0' || peek() > '9') return set_error("invalid number");
      while (!at_end() && peek() >= '0' && peek() <= '9') ++pos_;
    }
    const std::string_view literal = text_.substr(start, pos_ - start);
    const char* first = literal.data();
    const char* last = literal.data() + literal.size();
    if (!is_float) {
      if (negative) {
        std::int64_t i = 0;
        if (std::from_chars(first, last, i).ec == std::errc{}) {
          out = Value(i);
          return true;
        }
      } else {
        std::uint64_t u = 0;
        if (std::from_chars(first, last, u).ec == std::errc{}) {
          out.data = u;
          return true;
        }
      }
    }
    double d = 0;
    const auto result = std::from_chars(first, last, d);
    if (result.ec == std::errc::result_out_of_range) {
      // Too small a magnitude reads as zero; too large has no value.
      if (decimal_exponent(literal) > 0) return set_error("number out of range");
      d = negative ? -0.0 : 0.0;
    } else if (result.ec != std::errc{}) {
      return set_error("invalid number");
    }
    out.data = d;
    return true;
  }

  // The power of ten of a number literal's leading digit, roughly: enough to tell overflow from underflow.
  static long decimal_exponent(std::string_view literal) {
    long magnitude = 0;
    bool seen_digit = false;
    bool after_point = false;
    std::size_t i = 0;
    for (; i < literal.size(); ++i) {
      const char c = literal[i];
      if (c == '-') continue;
      if (c == '.') {
        after_point = true;
        continue;
      }
      if (c == 'e' || c == 'E') break;
      if (!seen_digit && c == '0') {
        if (after_point) --magnitude;
        continue;
      }
      if (!seen_digit) {
        seen_digit = true;
        if (after_point) --magnitude;
        continue;
      }
      if (!after_point) ++magnitude;
    }
    if (i < literal.size()) {
      const char* from = literal.data() + i + 1;
      if (*from == '+') ++from;
      long exponent = 0;
      if (std::from_chars(from, literal.data() + literal.size(), exponent).ec != std::errc{}) {
        exponent = *from == '-' ? -1'000'000 : 1'000'000;
      }
      // Far beyond a double's range either way; kept there so that adding the digits' count cannot overflow.
      magnitude += std::clamp(exponent, -1'000'000L, 1'000'000L);
    }
    return magnitude;
  }

  std::string_view text_;
  ParseOptions options_;
  std::vector<std::size_t>* starts_ = nullptr;
  std::size_t pos_ = 0;
  std::string error_;
};

// How many values `v` is, itself and all it holds.
std::size_t value_count(const Value& v) {
  std::size_t n = 1;
  if (const Array* items = v.as_array())
    for (const Value& item : *items) n += value_count(item);
  if (const Object* members = v.as_object())
    for (const Member& m : *members) n += value_count(m.value);
  return n;
}

// A string as a failure text quotes it: quotes, backslashes and control characters escaped.
std::string quoted_for_message(std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += "\\u{";
          if (c >= 0x10) out += kHex[c >> 4];
          out += kHex[c & 0xF];
          out += '}';
        } else {
          out += ch;
        }
    }
  }
  out += '"';
  return out;
}

// Shortest round-trip digits in plain notation, ".0" added when whole.
std::string float_for_message(double d) {
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
  std::string out(buf, r.ptr);
  if (out.find('.') == std::string::npos) out += ".0";
  return out;
}

}  // namespace

std::string describe_unexpected(const Value& v) {
  struct Visitor {
    std::string operator()(Null) const { return "null"; }
    std::string operator()(bool b) const { return b ? "boolean `true`" : "boolean `false`"; }
    std::string operator()(std::int64_t i) const { return "integer `" + std::to_string(i) + "`"; }
    std::string operator()(std::uint64_t u) const { return "integer `" + std::to_string(u) + "`"; }
    std::string operator()(double d) const { return "floating point `" + float_for_message(d) + "`"; }
    std::string operator()(const std::string& s) const { return "string " + quoted_for_message(s); }
    std::string operator()(const Array&) const { return "sequence"; }
    std::string operator()(const Object&) const { return "map"; }
  };
  return std::visit(Visitor{}, v.data);
}

std::expected<Value, std::string> parse(std::string_view text, ParseOptions options) {
  return Parser(text, options).run();
}

std::size_t offset_of(std::string_view text, std::span<const std::size_t> path) {
  // Read again only when a reader has failed: the values hold no places of their own.
  std::vector<std::size_t> starts;
  Parser parser(text, {.keys = Keys::as_written});
  parser.record_starts(&starts);
  const auto root = parser.run();
  if (!root) return std::string_view::npos;
  std::size_t index = 0;  // of the value in `starts`, which lists a value before all it holds
  const Value* node = &*root;
  for (const std::size_t step : path) {
    ++index;
    const Value* child = nullptr;
    if (const Array* items = node->as_array(); items != nullptr && step < items->size()) {
      for (std::size_t i = 0; i < step; ++i) index += value_count((*items)[i]);
      child = &(*items)[step];
    } else if (const Object* members = node->as_object(); members != nullptr && step < members->size()) {
      for (std::size_t i = 0; i < step; ++i) index += value_count((*members)[i].value);
      child = &(*members)[step].value;
    } else {
      return std::string_view::npos;
    }
    node = child;
  }
  return starts[index];
}

std::string position_text(std::string_view text, std::size_t offset) {
  std::size_t line = 1;
  std::size_t column = 1;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return "at line " + std::to_string(line) + " column " + std::to_string(column);
}

namespace {

// The characters of a JSON string between its quotes.
void append_escaped(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::size_t run_start = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(s.substr(run_start, i - run_start));
    run_start = i + 1;
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\b': out.append("\\b"); break;
      case '\t': out.append("\\t"); break;
      case '\n': out.append("\\n"); break;
      case '\f': out.append("\\f"); break;
      case '\r': out.append("\\r"); break;
      default:
        out.append("\\u00");
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0xF]);
    }
  }
  out.append(s.substr(run_start));
}

}  // namespace

void append_quoted(std::string& out, std::string_view s) {
  out.push_back('"');
  append_escaped(out, s);
  out.push_back('"');
}

void Writer::stream_to(std::function<void(std::string_view)> sink, std::size_t piece) {
  sink_ = std::move(sink);
  piece_ = std::max<std::size_t>(piece, 1);
  out_.reserve(piece + piece / 8);
}

void Writer::spill() {
  if (!sink_ || out_.size() < piece_) return;
  sink_(out_);
  out_.clear();
}

void Writer::finish() {
  if (sink_ && !out_.empty()) sink_(out_);
  out_.clear();
}

void Writer::newline() {
  out_.push_back('\n');
  out_.append(2 * counts_.size(), ' ');
}

void Writer::before_value() {
  spill();
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (counts_.empty()) return;
  if (counts_.back()++ > 0) out_.push_back(',');
  if (indented_) newline();
}

void Writer::open(char c) {
  before_value();
  out_.push_back(c);
  counts_.push_back(0);
}

void Writer::close(char c) {
  const bool had_members = counts_.back() > 0;
  counts_.pop_back();
  if (indented_ && had_members) newline();
  out_.push_back(c);
}

void Writer::key(std::string_view k) {
  before_value();
  append_quoted(out_, k);
  out_.append(indented_ ? ": " : ":");
  after_key_ = true;
}

void Writer::null() {
  before_value();
  out_.append("null");
}

void Writer::boolean(bool b) {
  before_value();
  out_.append(b ? "true" : "false");
}

void Writer::number(std::uint64_t u) {
  before_value();
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, u);
  out_.append(buf, r.ptr);
}

void Writer::number(std::int64_t i) {
  before_value();
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, i);
  out_.append(buf, r.ptr);
}

void Writer::number(double d) {
  before_value();
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, d);
  out_.append(buf, r.ptr);
}

void Writer::string(std::string_view s) {
  begin_string();
  string_piece(s);
  end_string();
}

void Writer::begin_string() {
  before_value();
  out_.push_back('"');
}

void Writer::string_piece(std::string_view s) {
  if (!sink_) {
    append_escaped(out_, s);
    return;
  }
  // Escapes are made byte by byte, so a string splits anywhere.
  for (std::size_t at = 0; at < s.size(); at += piece_) {
    append_escaped(out_, s.substr(at, piece_));
    spill();
  }
}

void Writer::end_string() { out_.push_back('"'); }

void Writer::value(const Value& v) {
  std::visit(
      [this](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, Null>) {
          null();
        } else if constexpr (std::is_same_v<T, bool>) {
          boolean(x);
        } else if constexpr (std::is_same_v<T, std::string>) {
          string(x);
        } else if constexpr (std::is_same_v<T, Array>) {
          begin_array();
          for (const auto& item : x) value(item);
          end_array();
        } else if constexpr (std::is_same_v<T, Object>) {
          begin_object();
          for (const auto& m : x) {
            key(m.key);
            value(m.value);
          }
          end_object();
        } else {
          number(x);
        }
      },
      v.data);
}

std::string to_compact(const Value& v) {
  Writer w(false);
  w.value(v);
  return w.take();
}

std::string to_indented(const Value& v) {
  Writer w(true);
  w.value(v);
  return w.take();
}

}  // namespace kestrova::json
