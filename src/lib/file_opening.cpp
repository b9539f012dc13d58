#include "lib/file_opening.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <system_error>

namespace kestrova {

namespace {

// Kinds of files that a program registered on a desktop runs rather than shows (Wine, Java, the desktop's
// launcher, the shell), whatever their mode.
constexpr std::array<std::string_view, 15> kRunnableExtensions{
    ".exe", ".msi", ".bat", ".cmd", ".com", ".lnk", ".jar", ".desktop", ".sh", ".run", ".bin", ".appimage", ".py",
    ".pl", ".ps1"};

std::string lower(std::string s) {
  std::ranges::transform(s, s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

bool inside(const std::filesystem::path& path, const std::filesystem::path& folder) {
  auto [f, p] = std::ranges::mismatch(folder, path);
  return f == folder.end() || (std::next(f) == folder.end() && f->empty());  // "home/" ends in an empty part
}

}  // namespace

std::expected<FileToOpen, std::string> check_file_to_open(std::string_view text, const std::filesystem::path& home) {
  if (!text.starts_with('/'))
    return std::unexpected("\"" + std::string(text) + "\" is not a full path: a file snippet names its file from the root folder (\"/...\")");
  std::error_code ec;
  FileToOpen out;
  out.path = std::filesystem::weakly_canonical(std::filesystem::path(text), ec);
  if (ec) out.path = std::filesystem::path(text).lexically_normal();
  std::filesystem::path own = std::filesystem::weakly_canonical(home, ec);
  if (ec || home.empty()) own = home.lexically_normal();
  out.outside_home = own.empty() || !inside(out.path, own);
  struct stat st {};
  const bool regular = ::stat(out.path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  const std::string extension = lower(out.path.extension().string());
  out.executable = (regular && (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0) ||
                   std::ranges::find(kRunnableExtensions, extension) != kRunnableExtensions.end();
  return out;
}

}  // namespace kestrova
