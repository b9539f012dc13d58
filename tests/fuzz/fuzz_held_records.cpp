// The messages of a page that holds records ("\x02" hand-overs, "\x03" calls that name records, "\x04" letting
// go), one a line, between configurations the core sends (a line "S<text>": a configuration with one big record
// made of that text): never crash; a call is put together to the size it names, or refused with a reason.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "lib/held_records.hpp"
#include "lib/json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  kestrova::HeldRecords window;
  while (!input.empty()) {
    const std::size_t end = input.find('\n');
    const std::string_view line = input.substr(0, end);
    input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
    if (line.starts_with('S')) {
      // The core's configurations are valid UTF-8.
      if (!kestrova::json::is_valid_utf8(line)) continue;
      std::string content;
      while (content.size() < kestrova::kHeldRecordBytes) content.append(line.size() > 1 ? line.substr(1) : "x");
      std::string text = R"({"pages":[{"snippets":[{"content":)";
      kestrova::json::append_quoted(text, content);
      text += "}]}]}";
      const kestrova::HeldPayload sent = window.send(kestrova::find_big_records(std::move(text)));
      if (!kestrova::json::parse(sent.held())) std::abort();
      continue;
    }
    auto message = std::make_shared<const std::string>(line);
    if (line.starts_with('\x02')) {
      if (auto held = window.hold(message); !held && !held.error().starts_with("invalid IPC message: ")) std::abort();
    } else if (line.starts_with('\x04')) {
      window.let_go(line);
    } else if (line.starts_with('\x03')) {
      auto call = window.resolve(message);
      if (!call) {
        if (!call.error().starts_with("invalid IPC message: ")) std::abort();
        continue;
      }
      std::string scratch;
      if (call->text(scratch).size() != call->size()) std::abort();
    }
  }
  return 0;
}
