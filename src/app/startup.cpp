#include "app/startup.hpp"

#include <malloc.h>
#include <pthread.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "app/dispatcher.hpp"
#include "app/setup.hpp"
#include "lib/app_context.hpp"
#include "lib/config_load.hpp"
#include "lib/config_store.hpp"
#include "lib/deep_link.hpp"
#include "lib/deep_link_roads.hpp"
#include "lib/fatal.hpp"
#include "lib/file_work.hpp"
#include "lib/files.hpp"
#include "lib/shell.hpp"
#include "lib/states.hpp"

namespace kestrova {

namespace {

constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;
// Blocks this big or bigger are mapped from the system one by one (see `run`).
constexpr int kOwnBlockBytes = 256 * 1024;

// How long the end of the program waits for the writes asked for before it.
constexpr std::chrono::seconds kFinalWritesLimit{10};

// A start that cannot go on says what failed, as the program's other lines do.
[[noreturn]] void fatal(const std::string& text) { end_fatally(text, kFatalExitCode, ""); }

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

// What a save, an installation or a hand-off of an earlier run left behind when it was killed mid-write: only
// our own temporary files, beside the files we write, whose writer is gone.
void remove_stale_temporary_files_of(const std::filesystem::path& file) {
  remove_stale_temporary_files(file.parent_path(), file.filename().string());
}

void remove_stale_temporaries(const std::filesystem::path& config_folder,
                              const std::optional<std::filesystem::path>& handoff) {
  for (const char* name : {"config.json", "config.json.broken", "usage.jsonl"})
    remove_stale_temporary_files_of(config_folder / name);
  // A config.json kept elsewhere through a link is replaced beside the file it leads to.
  if (const auto linked = link_target(config_folder / "config.json"); linked.parent_path() != config_folder)
    remove_stale_temporary_files_of(linked);
  std::error_code ec;
  if (const auto program = std::filesystem::read_symlink("/proc/self/exe", ec); !ec)
    remove_stale_temporary_files_of(program);
  if (handoff) remove_stale_temporary_files_of(*handoff);
}

}  // namespace

int run(int argc, char** argv) {
  // Big blocks (a picture's text, a whole configuration's) always come from the system and go back to it when
  // freed: with glibc's own rule, freeing one such block raises the threshold, and the next few copies stay in
  // the heap after they are freed, tens of megabytes held for nothing.
  mallopt(M_MMAP_THRESHOLD, kOwnBlockBytes);

  // 1. Configuration: read on a thread of its own, and always yields one, written or repaired on disk where
  // needed. Everything that uses it waits for it; the start goes on with the few fields it needs.
  const std::filesystem::path config_folder = config_dir();
  States states;
  states.config = std::make_unique<ConfigState>(pending);
  std::shared_ptr<ConfigLoad> load = ConfigLoad::start(
      *states.config, [file = config_folder / "config.json"] { return read_start_fields_ahead(file); },
      [] { return load_config(); });

  // 2. A deep link on the command line goes to the hand-off file, whichever instance will run.
  std::vector<std::string> args(argv, argv + argc);
  std::optional<std::filesystem::path> handoff = handoff_path();
  if (handoff) hand_off_command_line(args, *handoff);

  // In the background: the folders are scanned while the program starts.
  try {
    std::thread(remove_stale_temporaries, config_folder, handoff).detach();
  } catch (const std::system_error&) {
    // Without a thread the files wait for a later start.
  }

  // 3. Services, in the order the shell starts them.
  std::unique_ptr<Shell> shell = make_shell();
  for (Service s : {Service::single_instance, Service::deep_links, Service::opener, Service::file_system,
                    Service::dialogs, Service::global_shortcuts, Service::updater, Service::process,
                    Service::web_tuning})
    shell->register_service(s);

  // 4. State objects, in their order; whatever is on the clipboard now is never captured.
  states.pinned = std::make_unique<PinnedState>();
  states.main_key_held = std::make_unique<MainKeyHeldState>();
  states.shortcuts = std::make_unique<ShortcutState>();
  states.previous_focus = std::make_unique<PreviousFocusState>();
  states.clipboard = std::make_unique<ClipboardState>(shell->clipboard_sequence_number());
  states.live = std::make_unique<LiveState>();

  // A finished onboarding is never shown again: its window and page are not made at all.
  const StartFields start = load->start_fields();
  const bool onboarding_done = start.onboarding_completed != false;

  // 5. Hook and handler.
  ShellHooks hooks;
  hooks.setup = [values = SetupValues{handoff, start, load}](AppHandle& app) { return setup_app(app, values); };
  hooks.handler = [](Call& call, AppHandle& app) { return invoke_dispatch(call, app); };

  // 6. Application context.
  AppContext context = build_context_on_thread();
  if (onboarding_done) std::erase_if(context.windows, [](const WindowSpec& w) { return w.label == "onboarding"; });

  // A second start's command line: first the URL-scheme service's own handling, then the callback's walk.
  hooks.on_second_instance = [schemes = context.url_schemes](AppHandle& app, std::vector<std::string> second_args,
                                                              std::string folder) {
    handle_scheme_command_line(app, second_args, schemes);
    on_second_instance(app, second_args, folder);
  };

  // 7. Shell: takes the main thread until the program ends.
  auto code = shell->run(context, states, std::move(hooks), argc, argv);
  if (!code) fatal("error while running the application: " + code.error());
  // A save asked for before the end (the settings window's last edit, say) is written before the program goes,
  // a quit and a restart alike; a disk that does not answer does not keep it from going.
  if (!wait_for_file_work(kFinalWritesLimit))
    std::fprintf(stderr, "kestrova: the last writes did not finish within %lld s\n",
                 static_cast<long long>(kFinalWritesLimit.count()));
  // Detached threads may still hold the state objects: nothing is torn down, nothing runs at exit.
  end_program(*code);
}

}  // namespace kestrova
