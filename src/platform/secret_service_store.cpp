#include "platform/secret_service_store.hpp"

#include <libsecret/secret.h>
#include <string.h>

#include "platform/gobject_ptr.hpp"

namespace kestrova::platform {

namespace {

constexpr const char* kIdAttribute = "key_id";

const SecretSchema* live_key_schema() {
  static const SecretSchema schema = {
      "com.kestrova.Kestrova.LiveKey",
      SECRET_SCHEMA_NONE,
      {
          {kIdAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING},
          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
      },
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

std::string failure_text(GError* raw) {
  GErrorPtr error(raw);
  if (!error) return "the credential store failed";
  if (g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
      g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER))
    return std::string(kNoSecretServiceFailure);
  return error->message;
}

// libsecret's failure without a session bus names the socket it could not reach, not what is missing. The bus
// is made once and kept, so asking costs nothing once there is one.
std::optional<std::string> without_session_bus() {
  GError* raw = nullptr;
  GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
  GErrorPtr error(raw);
  if (bus) return std::nullopt;
  g_debug("no session bus: %s", error ? error->message : "");
  return std::string(kNoSessionBusFailure);
}

struct SecretValueUnref {
  void operator()(SecretValue* v) const { secret_value_unref(v); }
};

}  // namespace

std::expected<std::optional<std::string>, std::string> SecretServiceStore::read(const std::string& id) {
  if (auto missing = without_session_bus()) return std::unexpected(std::move(*missing));
  GError* error = nullptr;
  std::unique_ptr<SecretValue, SecretValueUnref> value(
      secret_password_lookup_binary_sync(live_key_schema(), nullptr, &error, kIdAttribute, id.c_str(), nullptr));
  if (error != nullptr) return std::unexpected(failure_text(error));
  if (!value) return std::optional<std::string>{};
  gsize length = 0;
  const gchar* bytes = secret_value_get(value.get(), &length);
  std::string secret(bytes, length);
  if (!g_utf8_validate(secret.data(), static_cast<gssize>(secret.size()), nullptr) ||
      secret.find('\0') != std::string::npos) {
    wipe(secret);
    return std::unexpected(std::string("the stored key is not text"));
  }
  return std::optional<std::string>{std::move(secret)};
}

std::expected<void, std::string> SecretServiceStore::write(const std::string& id, const std::string& secret) {
  if (auto missing = without_session_bus()) return std::unexpected(std::move(*missing));
  const std::string label = "Kestrova live API key " + id;
  GError* error = nullptr;
  // libsecret keeps its copy in non-pageable memory and clears it when done.
  const gboolean stored =
      secret_password_store_sync(live_key_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(), nullptr,
                                 &error, kIdAttribute, id.c_str(), nullptr);
  if (error != nullptr) return std::unexpected(failure_text(error));
  if (!stored) return std::unexpected(std::string("the credential store refused the key"));
  return {};
}

std::expected<void, std::string> SecretServiceStore::remove(const std::string& id) {
  if (auto missing = without_session_bus()) return std::unexpected(std::move(*missing));
  GError* error = nullptr;
  secret_password_clear_sync(live_key_schema(), nullptr, &error, kIdAttribute, id.c_str(), nullptr);
  if (error != nullptr) return std::unexpected(failure_text(error));
  return {};
}

}  // namespace kestrova::platform
