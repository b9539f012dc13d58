// The URL-scheme registration for the current user: a desktop entry that names this program as the handler
// of "x-scheme-handler/<scheme>", written at every start.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova {

// One argument of an Exec key by the freedesktop.org desktop entry rules: '%' doubled; and only when it holds a
// reserved character (a blank, a quote, '\', '$', '*', ...) or is empty, between double quotes, with '"', '`',
// '$' and '\' escaped by a backslash and the string-value escape of '\' applied on top.
// A path holding a control character cannot be written: failure.
std::expected<std::string, std::string> desktop_exec_argument(std::string_view argument);

// The whole desktop entry: the program started with the link as its single argument.
std::expected<std::string, std::string> url_handler_desktop_entry(std::string_view program_path,
                                                                  std::string_view product_name,
                                                                  const std::vector<std::string>& schemes);

// The file name of that entry, after the application identifier ("com.kestrova.desktop.desktop").
std::string url_handler_file_name(std::string_view identifier);

}  // namespace kestrova
