// Any answer of a live value's server with any pick: the first line is the JSON path, the rest the answer.
// Never crash; a pick is always one scalar (true or false, a number, a text) and never an empty, a group or
// a non-finite value; a text answer is a finite number or a text.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <variant>

#include "lib/json.hpp"
#include "live/live_extract.hpp"

namespace {

bool is_finite_number(const kestrova::json::Value& v) {
  if (const auto* d = std::get_if<double>(&v.data)) return std::isfinite(*d);
  return std::holds_alternative<std::int64_t>(v.data) || std::holds_alternative<std::uint64_t>(v.data);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t newline = input.find('\n');
  const std::string_view path = input.substr(0, newline);
  const std::string_view answer = newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);

  if (auto value = kestrova::json::parse(answer)) {
    if (auto picked = kestrova::extract_json_path(*value, path)) {
      if (!picked->as_bool() && !picked->is_string() && !is_finite_number(*picked)) std::abort();
    }
  }
  const auto text = kestrova::parse_text_value(answer);
  if (!text.is_string() && !is_finite_number(text)) std::abort();
  return 0;
}
