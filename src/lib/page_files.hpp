// Page-bundle files and the file and folder pickers, through the native dialogs. The core never reads what a
// bundle holds: export writes the text it is given, import answers the text it read.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kestrova {

class Dialogs;

// A bundle file larger than this is not read: no page bundle of ours comes near it.
inline constexpr std::size_t kMaxBundleFileBytes = 50u * 1024 * 1024;

// The save dialog "Export Pages"; writes `pages_json` byte for byte to the chosen file and gives its path.
// Fails with "Export cancelled", "Invalid path" or "Failed to write file: " and the system's error text.
std::expected<std::string, std::string> export_pages_cmd(Dialogs& dialogs, std::string_view pages_json,
                                                         std::string_view default_filename);

// The open dialog "Import Pages"; the chosen file's text. Fails with "Import cancelled", "Invalid path" or
// "Failed to read file: " and the error text.
std::expected<std::string, std::string> import_pages_cmd(Dialogs& dialogs);

// "Select File" and "Select Folder": the chosen path, or none when cancelled or not a path.
std::optional<std::string> pick_file_cmd(Dialogs& dialogs);
std::optional<std::string> pick_folder_cmd(Dialogs& dialogs);

// Writes `content` as the whole file through a temporary file beside it renamed over it, so a failed write
// leaves an existing file as it was. The file is readable and writable by its owner alone (0600), also when it
// replaces one. The system's error text on failure.
std::expected<void, std::string> replace_file(const std::filesystem::path& target, std::string_view content);

}  // namespace kestrova
