// The native file dialogs: GtkFileChooserNative, shown on the main thread while the asking worker waits. It
// is the desktop portal's dialog where a portal runs, else GTK's own.
#pragma once

#include "lib/dialogs.hpp"

namespace kestrova::platform {

class GtkDialogs final : public Dialogs {
 public:
  std::optional<DialogChoice> run(const DialogRequest& request) override;
};

// Lets GTK use the desktop portal's file chooser when one runs on the session bus. Call before other threads
// start: it may set GTK_USE_PORTAL.
void prefer_portal_dialogs();

}  // namespace kestrova::platform
