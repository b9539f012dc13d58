#include "platform/update_service.hpp"

#include <cstdlib>

namespace kestrova::platform {

namespace {

std::string from_environment(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? v : "";
}

}  // namespace

UpdateService::UpdateService(const AppContext& context, std::filesystem::path program) {
  UpdaterSettings settings{context.update_endpoints, context.update_pubkey, context.identity.version,
                           std::move(program)};
  std::string ca_file;
  // Only a test build reads these: its update server is a loopback one with a certificate made for the test.
  if (context.update_settings_from_environment) {
    if (std::string e = from_environment("KESTROVA_TEST_UPDATE_ENDPOINT"); !e.empty()) settings.endpoints = {e};
    if (std::string k = from_environment("KESTROVA_TEST_UPDATE_PUBKEY"); !k.empty()) settings.pubkey = k;
    ca_file = from_environment("KESTROVA_TEST_UPDATE_CA_FILE");
    // The deadlines of the check and of a package's first minute, shortened so a test of a dripping server
    // ends soon.
    if (std::string d = from_environment("KESTROVA_TEST_UPDATE_DEADLINE_MS"); !d.empty()) {
      settings.check_deadline = settings.download_deadline = std::chrono::milliseconds(std::strtoll(d.c_str(), nullptr, 10));
    }
  }
  http_ = std::make_unique<CurlDownload>(std::move(ca_file));
  updater_ = std::make_unique<Updater>(std::move(settings), *http_);
}

bool UpdateService::handles(std::string_view cmd) {
  return cmd.starts_with("plugin:updater|") || cmd == "plugin:resources|close";
}

Answer UpdateService::call(std::string_view cmd, const Body& body) {
  if (cmd == "plugin:updater|check") return updater_->check();
  auto rid = arg_position(body, cmd, "rid");
  if (!rid) return std::unexpected(rid.error());
  std::expected<void, std::string> done;
  if (cmd == "plugin:resources|close") updater_->close(*rid);
  else if (cmd == "plugin:updater|download") done = updater_->download(*rid);
  else if (cmd == "plugin:updater|install") done = updater_->install(*rid);
  else if (cmd == "plugin:updater|download_and_install") done = updater_->download_and_install(*rid);
  else return std::unexpected(not_found_text(cmd));
  if (!done) return std::unexpected(done.error());
  return std::string("null");
}

}  // namespace kestrova::platform
