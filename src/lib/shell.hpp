// The application shell as the start-up sequence sees it: windows, pages, bridge and event loop. The desktop
// implementation lives in the platform layer, which also defines `make_shell`.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kestrova {

class AppHandle;
struct AppContext;
struct Call;
struct States;

// The platform services, in the order `run` registers them; the shell starts them in that order.
enum class Service {
  single_instance,
  deep_links,
  opener,
  file_system,
  dialogs,
  global_shortcuts,
  updater,
  process,
  web_tuning,
};

struct ShellHooks {
  // Runs once when the event loop is ready and the windows exist; a failure ends the program.
  std::function<std::expected<void, std::string>(AppHandle&)> setup;
  // The single handler of the program's own commands; false when it does not know the name.
  std::function<bool(Call&, AppHandle&)> handler;
  // A later start of the program handed over its arguments (program path first) and its current folder.
  std::function<void(AppHandle&, std::vector<std::string>, std::string)> on_second_instance;
};

class Shell {
 public:
  virtual ~Shell() = default;

  virtual void register_service(Service service) = 0;

  // The clipboard's change counter (it counts every change of the clipboard's owner).
  virtual std::uint32_t clipboard_sequence_number() = 0;

  // Takes the calling thread until the program ends and gives the exit code: 0 as well for a start that
  // handed its command line to the running instance. The failure text when the shell cannot start.
  virtual std::expected<int, std::string> run(const AppContext& context, States& states, ShellHooks hooks,
                                              int argc, char** argv) = 0;
};

std::unique_ptr<Shell> make_shell();

}  // namespace kestrova
