// The URL-scheme registration for the current user: a desktop entry that names this program as the handler
// of "x-scheme-handler/<scheme>", and its icon in the icon theme, written at every start.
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

// The whole desktop entry: the program started with the link as its single argument, shown with the icon
// theme's `icon_name` (none when empty).
std::expected<std::string, std::string> url_handler_desktop_entry(std::string_view program_path,
                                                                  std::string_view product_name,
                                                                  const std::vector<std::string>& schemes,
                                                                  std::string_view icon_name);

// The file name of that entry, after the application identifier ("com.kestrova.desktop.desktop").
std::string url_handler_file_name(std::string_view identifier);

// Where the icon named `icon_name` of one size goes under a data folder ($XDG_DATA_HOME): the hicolor theme,
// which every icon theme falls back to ("icons/hicolor/48x48/apps/<name>.png").
std::string icon_theme_file(std::string_view icon_name, int size);

}  // namespace kestrova
