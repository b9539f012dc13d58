#include "lib/url_scheme.hpp"

#include <algorithm>

namespace kestrova {

namespace {

// The characters the desktop entry rules reserve: an argument holding one must be quoted.
bool is_reserved(char c) {
  switch (c) {
    case ' ': case '\t': case '\n': case '"': case '\'': case '\\': case '>': case '<': case '~': case '|':
    case '&': case ';': case '$': case '*': case '?': case '#': case '(': case ')': case '`':
      return true;
    default:
      return false;
  }
}

}  // namespace

std::expected<std::string, std::string> desktop_exec_argument(std::string_view argument) {
  for (char c : argument) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f)
      return std::unexpected(std::string("the program path holds a control character"));
  }
  // Quoted only when the rules ask for it: xdg-open's generic mode takes the Exec line's first word as the
  // program, quotes included, so a quoted plain path is a program it cannot find.
  const bool quote = argument.empty() || std::ranges::any_of(argument, is_reserved);
  std::string out = quote ? "\"" : "";
  for (char c : argument) {
    switch (c) {
      // The quoting rule puts a backslash before the sign; the string escape, undone first by a reader,
      // doubles every backslash of that.
      case '\\': out += R"(\\\\)"; break;
      case '"': out += R"(\\")"; break;
      case '`': out += R"(\\`)"; break;
      case '$': out += R"(\\$)"; break;
      case '%': out += "%%"; break;
      default: out += c;
    }
  }
  if (quote) out += '"';
  return out;
}

std::expected<std::string, std::string> url_handler_desktop_entry(std::string_view program_path,
                                                                  std::string_view product_name,
                                                                  const std::vector<std::string>& schemes,
                                                                  std::string_view icon_name) {
  auto exec = desktop_exec_argument(program_path);
  if (!exec) return std::unexpected(exec.error());
  std::string mime;
  for (const std::string& s : schemes) mime += "x-scheme-handler/" + s + ";";
  std::string entry = "[Desktop Entry]\n";
  entry += "Type=Application\n";
  entry.append("Name=").append(product_name).append("\n");
  entry += "Exec=" + *exec + " %u\n";
  if (!icon_name.empty()) entry.append("Icon=").append(icon_name).append("\n");
  entry += "MimeType=" + mime + "\n";
  entry += "NoDisplay=true\n";
  entry += "Terminal=false\n";
  return entry;
}

std::string url_handler_file_name(std::string_view identifier) { return std::string(identifier) + ".desktop"; }

std::string icon_theme_file(std::string_view icon_name, int size) {
  const std::string n = std::to_string(size);
  return "icons/hicolor/" + n + "x" + n + "/apps/" + std::string(icon_name) + ".png";
}

}  // namespace kestrova
