// Work carried to the thread that runs the GTK main loop, where every GTK call belongs.
#pragma once

#include <functional>

namespace kestrova::platform {

// Runs `f` on the main thread later; the caller does not wait.
void post_to_main(std::function<void()> f);

// Runs `f` on the main thread and waits for it (at once when already there).
void run_on_main(std::function<void()> f);

// True on the thread that runs the main loop.
bool on_main_thread();

}  // namespace kestrova::platform
