// The self-update service of the pages ("plugin:updater|..."; "plugin:resources|close" lets go of a held
// update) over the core's Updater, with libcurl for the downloads. Its calls block: the shell runs them on a
// worker thread.
#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

#include "lib/app_context.hpp"
#include "app/dispatcher.hpp"
#include "lib/updater.hpp"
#include "platform/curl_download.hpp"

namespace kestrova::platform {

class UpdateService {
 public:
  // `program`: the file an installation replaces.
  UpdateService(const AppContext& context, std::filesystem::path program);

  static bool handles(std::string_view cmd);

  Answer call(std::string_view cmd, const Body& body);

 private:
  std::unique_ptr<CurlDownload> http_;
  std::unique_ptr<Updater> updater_;
};

}  // namespace kestrova::platform
