// The native file dialogs, as the core asks for them. The desktop shell shows them; unit tests pass a fake.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kestrova {

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot
};

enum class DialogKind { save_file, open_file, pick_folder };

struct DialogRequest {
  DialogKind kind = DialogKind::open_file;
  std::string title;
  std::string suggested_name;       // save only; empty for none
  std::vector<FileFilter> filters;  // none: every file
};

// What the user chose: a file-system path, or (path none) a location that is no path, such as a remote URI.
struct DialogChoice {
  std::optional<std::string> path;
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // Shows the dialog, without an owner window, and blocks the calling thread (never the main one) until it
  // closes. None when it was closed without a choice.
  virtual std::optional<DialogChoice> run(const DialogRequest& request) = 0;
};

}  // namespace kestrova
