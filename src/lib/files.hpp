// Whole-file reads of regular files only, crash-safe whole-file writes, and the temporary files they use.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace kestrova {

struct ReadOptions {
  // A file longer than this is not read to its end (`ReadFailure::too_large`).
  std::size_t max_bytes = std::numeric_limits<std::size_t>::max();
  // When false, a symbolic link at the path itself is refused (ELOOP).
  bool follow_links = true;
  // When true, a file another user owns is refused.
  bool owned_by_us = false;
};

struct ReadFailure {
  enum Kind { system, not_regular, too_large, not_ours };
  Kind kind = system;
  int error = 0;       // the system's error number, for `system`
  std::string reason;  // why, for a log line or an answer: the system's error text, "it is a named pipe", ...
};

// The whole content of the regular file at `path`. Anything else (a folder, a named pipe, a device, a socket)
// is refused without blocking: the file is opened non-blocking and its type checked before the first read.
std::expected<std::string, ReadFailure> read_regular_file(const std::filesystem::path& path, ReadOptions options = {});

// Writes `content` as the whole file through a temporary file in the same folder, flushed and renamed over the
// target, so a crash or a full disk leaves the old file or the new one, never a torn one. A target that is a
// symbolic link (a dotfiles folder) stays one: the file it leads to is replaced, beside itself. The file keeps
// its mode, with read and write for its user added; a new one is made 0600. False on failure.
bool write_file_atomically(const std::filesystem::path& target, std::string_view content);
// The same for a content made as it is written: `produce` hands it on in pieces to the function it is given.
bool write_file_atomically(const std::filesystem::path& target,
                           const std::function<void(const std::function<void(std::string_view)>&)>& produce);

// The file a path names once its symbolic links are followed (the path itself when it is none); a link that
// leads nowhere names the file it would lead to.
std::filesystem::path link_target(const std::filesystem::path& path);

// A temporary file open for writing beside the file it will replace. Its name is
// ".<target name>.kestrova-<pid>-<random>.tmp", and the descriptor holds an exclusive lock on it, so that
// `remove_stale_temporary_files` knows its writer. The caller owns `fd`.
struct TemporaryFile {
  int fd = -1;
  std::filesystem::path path;
};

// Creates a new temporary file (mode 0600, close-on-exec, open for reading too: the updater checks what it wrote)
// beside `target`; the system's error number on failure.
std::expected<TemporaryFile, int> create_temporary_file(const std::filesystem::path& target);

// Removes from `folder` the temporary files of ours for the file `target_name` whose writer is gone: named as
// `create_temporary_file` names them, by a process that no longer runs, not locked by anyone, and ours. Also
// those of earlier versions (".<name>.XXXXXX", ".<name>.update-XXXXXX") once they are an hour old. Nothing else
// is touched; failures are passed over. The number removed.
std::size_t remove_stale_temporary_files(const std::filesystem::path& folder, std::string_view target_name);

}  // namespace kestrova
