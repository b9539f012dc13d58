// A fresh folder under /tmp for one test, removed with what it holds when the test is done, and the two
// helpers the tests read and write whole files with.
#pragma once

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace kestrova::testing {

// The file's bytes; empty when it cannot be read.
inline std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Writes `text` as the whole file, creating the folders on the way.
inline void write_file(const std::filesystem::path& p, std::string_view text) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

class TempFolder {
 public:
  // "/tmp/kestrova-<name>-XXXXXX", made private to this user.
  explicit TempFolder(std::string_view name) : path_(make(name)) {}
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& p) const { return path_ / p; }

 private:
  static std::filesystem::path make(std::string_view name) {
    std::string pattern = "/tmp/kestrova-" + std::string(name) + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp: " + std::string(std::strerror(errno)));
    return pattern;
  }

  std::filesystem::path path_;
};

// A temporary folder that is XDG_CONFIG_HOME while it lives: the program's configuration folder goes in it.
class TempConfigHome : public TempFolder {
 public:
  explicit TempConfigHome(std::string_view name) : TempFolder(name) {
    setenv("XDG_CONFIG_HOME", path().c_str(), 1);
  }
  ~TempConfigHome() { unsetenv("XDG_CONFIG_HOME"); }
  TempConfigHome(const TempConfigHome&) = delete;
  TempConfigHome& operator=(const TempConfigHome&) = delete;
};

}  // namespace kestrova::testing
