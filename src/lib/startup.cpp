#include "lib/startup.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "lib/app_context.hpp"
#include "lib/config_store.hpp"
#include "lib/deep_link.hpp"
#include "lib/deep_link_roads.hpp"
#include "lib/dispatcher.hpp"
#include "lib/setup.hpp"
#include "lib/shell.hpp"
#include "lib/states.hpp"

namespace kestrova {

namespace {

constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;

// Fatal errors before the event loop runs end the program with this code.
constexpr int kFatalExitCode = 101;

[[noreturn]] void fatal(const std::string& text) {
  std::fprintf(stderr, "kestrova: %s\n", text.c_str());
  std::fflush(stderr);
  std::_Exit(kFatalExitCode);
}

struct ContextJob {
  std::optional<AppContext> context;
  std::string error;
};

void* context_thread_main(void* arg) {
  auto* job = static_cast<ContextJob*>(arg);
  try {
    job->context = build_app_context();
  } catch (const std::exception& e) {
    job->error = e.what();
  }
  return nullptr;
}

// The context is built on a thread of its own with a large stack, and waited for.
AppContext build_context_on_thread() {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0 || pthread_attr_setstacksize(&attr, kContextThreadStack) != 0)
    fatal("unable to create thread with 8MiB stack");
  ContextJob job;
  pthread_t thread;
  int rc = pthread_create(&thread, &attr, context_thread_main, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) fatal("unable to create thread with 8MiB stack");
  pthread_join(thread, nullptr);
  if (!job.context) fatal("failed to create the application context: " + job.error);
  return std::move(*job.context);
}

}  // namespace

int run(int argc, char** argv) {
  // 1. Configuration: always yields one, written or repaired on disk where needed.
  AppConfig config = load_config();

  // 2. A deep link on the command line goes to the hand-off file, whichever instance will run.
  std::vector<std::string> args(argv, argv + argc);
  std::optional<std::filesystem::path> handoff = handoff_path();
  if (handoff) hand_off_command_line(args, *handoff);

  // 3. Services, in the order the shell starts them.
  std::unique_ptr<Shell> shell = make_shell();
  for (Service s : {Service::single_instance, Service::deep_links, Service::opener, Service::file_system,
                    Service::dialogs, Service::global_shortcuts, Service::updater, Service::process,
                    Service::web_tuning})
    shell->register_service(s);

  // 4. State objects, in their order; whatever is on the clipboard now is never captured.
  States states;
  states.config = std::make_unique<ConfigState>(config);
  states.pinned = std::make_unique<PinnedState>();
  states.main_key_held = std::make_unique<MainKeyHeldState>();
  states.previous_focus = std::make_unique<PreviousFocusState>();
  states.clipboard = std::make_unique<ClipboardState>(shell->clipboard_sequence_number());
  states.live = std::make_unique<LiveState>();

  // 5. Hook and handler.
  ShellHooks hooks;
  hooks.setup = [values = SetupValues{handoff, std::move(config)}](AppHandle& app) { return setup_app(app, values); };
  hooks.handler = [](Call& call, AppHandle& app) { return invoke_dispatch(call, app); };

  // 6. Application context.
  AppContext context = build_context_on_thread();

  // A second start's command line: first the URL-scheme service's own handling, then the callback's walk.
  hooks.on_second_instance = [schemes = context.url_schemes](AppHandle& app, std::vector<std::string> second_args,
                                                              std::string folder) {
    handle_scheme_command_line(app, second_args, schemes);
    on_second_instance(app, second_args, folder);
  };

  // 7. Shell: takes the main thread until the program ends.
  auto code = shell->run(context, states, std::move(hooks), argc, argv);
  if (!code) fatal("error while running the application: " + code.error());
  // Detached threads may still hold the state objects: nothing is torn down, nothing runs at exit.
  std::fflush(nullptr);
  std::_Exit(*code);
}

}  // namespace kestrova
