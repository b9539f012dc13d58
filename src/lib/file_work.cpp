#include "lib/file_work.hpp"

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace kestrova {

namespace {

class FileWork {
 public:
  ~FileWork() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  void post(std::function<void()> job) {
    std::lock_guard lock(mutex_);
    if (!thread_.joinable()) thread_ = std::thread([this] { serve(); });
    jobs_.push_back(std::move(job));
    ++unfinished_;
    wake_.notify_all();
  }

  bool on_thread() {
    std::lock_guard lock(mutex_);
    return thread_.joinable() && thread_.get_id() == std::this_thread::get_id();
  }

  bool wait(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return idle_.wait_for(lock, limit, [&] { return unfinished_ == 0; });
  }

 private:
  void serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
      if (jobs_.empty()) return;
      std::function<void()> job = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      try {
        job();
      } catch (const std::exception& e) {
        std::fprintf(stderr, "kestrova: a file job failed: %s\n", e.what());
      }
      job = nullptr;
      lock.lock();
      if (--unfinished_ == 0) idle_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> jobs_;
  std::size_t unfinished_ = 0;  // posted and not yet run to its end
  bool stopping_ = false;
  std::thread thread_;
};

FileWork& file_work() {
  static FileWork work;
  return work;
}

}  // namespace

void post_file_work(std::function<void()> job) { file_work().post(std::move(job)); }

bool on_file_work_thread() { return file_work().on_thread(); }

bool wait_for_file_work(std::chrono::milliseconds limit) { return file_work().wait(limit); }

}  // namespace kestrova
