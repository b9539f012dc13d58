// The core's work on its own files (saving the configuration, the usage log), carried out off the main thread,
// one job after another in the order asked for, so that a later save never lands before an earlier one.
#pragma once

#include <chrono>
#include <functional>

namespace kestrova {

// Runs `job` on the file-work thread after every job posted before it; the caller does not wait. A job that
// throws ends only itself. The thread starts with the first job; one that cannot start is a broken invariant
// (std::system_error).
void post_file_work(std::function<void()> job);

// True on the file-work thread.
bool on_file_work_thread();

// Waits until every job posted so far, and every job those post, has run; at most `limit`. False when time ran
// out first. For the end of the program: what was asked to be written is written before it goes.
bool wait_for_file_work(std::chrono::milliseconds limit);

}  // namespace kestrova
