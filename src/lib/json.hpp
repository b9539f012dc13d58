// A small JSON tree with a strict RFC 8259 reader and the two writers of the configuration files.
// Objects keep their members in text order (duplicates included) so that record readers can see them.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kestrova::json {

struct Value;
struct Member;
using Array = std::vector<Value>;
using Object = std::vector<Member>;

struct Null {
  friend bool operator==(Null, Null) = default;
};

// Negative integers are `std::int64_t`, non-negative ones `std::uint64_t`; numbers with a fraction or an
// exponent, or too large for 64 bits, are `double`.
struct Value {
  std::variant<Null, bool, std::int64_t, std::uint64_t, double, std::string, Array, Object> data;

  // Defined below, once Member is complete: the variant's members are only usable from there.
  Value();
  Value(Null);
  Value(std::nullptr_t);
  Value(bool b);
  Value(int i);
  Value(std::int64_t i);
  Value(std::uint64_t u);
  Value(std::uint32_t u);
  Value(double d);
  Value(std::string s);
  Value(std::string_view s);
  Value(const char* s);
  Value(Array a);
  Value(Object o);

  bool is_null() const { return std::holds_alternative<Null>(data); }
  bool is_string() const { return std::holds_alternative<std::string>(data); }
  bool is_array() const { return std::holds_alternative<Array>(data); }
  bool is_object() const { return std::holds_alternative<Object>(data); }
  const std::string* as_string() const { return std::get_if<std::string>(&data); }
  const Array* as_array() const { return std::get_if<Array>(&data); }
  const Object* as_object() const { return std::get_if<Object>(&data); }
  const bool* as_bool() const { return std::get_if<bool>(&data); }
  // The value as an unsigned integer when it is a non-negative integer.
  const std::uint64_t* as_uint() const { return std::get_if<std::uint64_t>(&data); }

  // The member named `key` (the last one when it repeats), or nullptr.
  const Value* find(std::string_view key) const;

  friend bool operator==(const Value&, const Value&);
};

struct Member {
  std::string key;
  Value value;
  friend bool operator==(const Member&, const Member&) = default;
};

inline Value::Value() = default;
inline Value::Value(Null) {}
inline Value::Value(std::nullptr_t) {}
inline Value::Value(bool b) : data(b) {}
inline Value::Value(int i) : Value(static_cast<std::int64_t>(i)) {}
inline Value::Value(std::uint64_t u) : data(u) {}
inline Value::Value(std::uint32_t u) : data(static_cast<std::uint64_t>(u)) {}
inline Value::Value(double d) : data(d) {}
inline Value::Value(std::string s) : data(std::move(s)) {}
inline Value::Value(std::string_view s) : data(std::string(s)) {}
inline Value::Value(const char* s) : data(std::string(s)) {}
inline Value::Value(Array a) : data(std::move(a)) {}
inline Value::Value(Object o) : data(std::move(o)) {}

// How the reader treats repeated keys.
enum class Keys {
  as_written,  // every member in text order, repeats kept (for record readers that must see them)
  sorted,      // members sorted by the bytes of their keys, a repeated key keeps its last value
};

struct ParseOptions {
  Keys keys = Keys::as_written;
  // Arrays and objects nested this deep (the outermost counts as 1) are refused.
  int max_depth = 128;
};

// Reads one JSON text; only space, tab, line feed and carriage return may surround the value.
// Failures read like "expected value at line 1 column 1".
std::expected<Value, std::string> parse(std::string_view text, ParseOptions options = {});

// Where in `text` (a JSON text that parses) the value at `path` starts, as a byte offset, or npos when there is
// no such value. Each step of the path is a position: of an element in its array, or of a member in its object
// in text order, repeated keys counted.
std::size_t offset_of(std::string_view text, std::span<const std::size_t> path);

// "at line L column C" of the byte at `offset`, counted as the reader's failures count them (from 1).
std::string position_text(std::string_view text, std::size_t offset);

// Appends `s` as a JSON string: quote and backslash escaped, control characters as \b \t \n \f \r or
// \u00XX, everything else (including "/" and non-ASCII) as its UTF-8 bytes.
void append_quoted(std::string& out, std::string_view s);

// A streaming writer in either layout. Indented: each member on its own line, two spaces per level,
// ": " between key and value, an empty object or array as {} or [] on the line where it stands.
class Writer {
 public:
  explicit Writer(bool indented) : indented_(indented) {}

  void begin_object() { open('{'); }
  void end_object() { close('}'); }
  void begin_array() { open('['); }
  void end_array() { close(']'); }
  void key(std::string_view k);
  void null();
  void boolean(bool b);
  void number(std::uint64_t u);
  void number(std::int64_t i);
  void number(double d);
  void string(std::string_view s);
  // A string given in pieces (a long one made as it is written, never held whole): begin_string, any number
  // of string_piece, end_string; the same text as string() of the pieces joined.
  void begin_string();
  void string_piece(std::string_view piece);
  void end_string();
  void value(const Value& v);

  // Room for a text of about this size, so that a long one is not copied again as it grows.
  void reserve(std::size_t bytes) { out_.reserve(bytes); }
  std::string take() { return std::move(out_); }

  // Hands the text on in pieces of about `piece` bytes as it is written (long strings split too), instead of
  // holding it whole; finish() hands on the rest.
  void stream_to(std::function<void(std::string_view)> sink, std::size_t piece);
  void finish();

 private:
  void open(char c);
  void close(char c);
  void before_value();
  void newline();
  void spill();

  bool indented_;
  bool after_key_ = false;
  std::vector<std::uint32_t> counts_;  // members written so far, per open container
  std::string out_;
  std::function<void(std::string_view)> sink_;
  std::size_t piece_ = 0;
};

// The value with no whitespace at all.
std::string to_compact(const Value& v);
// Two spaces per level, ": " after keys, empty containers as {} and [], no final line break.
std::string to_indented(const Value& v);

// What a value is, as a reader's failure text names it where something else was wanted: "null",
// "boolean `true`", "integer `-3`", "floating point `24.0`", "string \"x\"", "sequence", "map".
std::string describe_unexpected(const Value& v);

// True when `bytes` is well-formed UTF-8 (no overlongs, surrogates or values past U+10FFFF).
bool is_valid_utf8(std::string_view bytes);
// The offset of the first byte where `bytes` stops being well-formed UTF-8, or npos.
std::size_t invalid_utf8_at(std::string_view bytes);

}  // namespace kestrova::json
