// Single instance without a session bus. GApplication then registers locally and every start becomes a
// primary, silently; in its place a lock file and a Unix socket in the private runtime folder (this user
// only) carry a later start's folder and arguments to the running one.
#pragma once

#include <expected>
#include <functional>
#include <string>
#include <vector>

namespace kestrova::platform {

class LocalInstance {
 public:
  using Receiver = std::function<void(std::vector<std::string> args, std::string folder)>;

  // The running instance listens and returns true; a later start hands its command line over and returns
  // false. The failure text when neither can be done.
  std::expected<bool, std::string> claim(const std::string& identifier, int argc, char** argv, Receiver receiver);

  LocalInstance() = default;
  ~LocalInstance();
  LocalInstance(const LocalInstance&) = delete;
  LocalInstance& operator=(const LocalInstance&) = delete;

 private:
  static int on_connection(int fd, unsigned condition, void* self);

  int lock_fd_ = -1;
  int listen_fd_ = -1;
  unsigned source_ = 0;
  Receiver receiver_;
};

}  // namespace kestrova::platform
