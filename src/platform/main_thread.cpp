#include "platform/main_thread.hpp"

#include <glib.h>

#include <future>
#include <memory>

namespace kestrova::platform {

namespace {

// A closure handed to g_main_context_invoke.
struct MainJob {
  std::function<void()> f;
  static gboolean run(gpointer p) {
    static_cast<MainJob*>(p)->f();
    return G_SOURCE_REMOVE;
  }
  static void destroy(gpointer p) { std::unique_ptr<MainJob>(static_cast<MainJob*>(p)); }
};

}  // namespace

void post_to_main(std::function<void()> f) {
  auto job = std::make_unique<MainJob>(MainJob{std::move(f)});
  // The main context owns the job from here and destroys it after the run.
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, MainJob::run, job.release(), MainJob::destroy);
}

bool on_main_thread() { return g_main_context_is_owner(g_main_context_default()) != FALSE; }

void run_on_main(std::function<void()> f) {
  if (on_main_thread()) {
    f();
    return;
  }
  std::promise<void> done;
  auto finished = done.get_future();
  post_to_main([&] {
    f();
    done.set_value();
  });
  finished.wait();
}

}  // namespace kestrova::platform
