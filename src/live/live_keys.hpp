// The API keys of live specifications: one entry per key id in the credential store, never in the
// configuration, the live value map or a page bundle.
#pragma once

#include <expected>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "lib/config.hpp"

namespace kestrova {

class SecretStore;

inline constexpr std::string_view kNoStoredKeyText = "No API key on this PC \u2014 add it in Settings";
inline constexpr std::string_view kNoKeyringText =
    "No keyring (Secret Service) is running: keys can't be saved on this desktop";
// The limits of an entry: the key id in UTF-8 bytes, the key in UTF-16 code units.
inline constexpr std::size_t kMaxKeyIdBytes = 513;
inline constexpr std::size_t kMaxKeyUnits = 1280;

// The entry's name for `key_id`, or the failure when no entry can be formed for it. Touches no store.
std::expected<std::string, std::string> live_key_entry(std::string_view key_id);

// The key stored under `key_id` exactly as stored, or none for every failure on the way.
std::optional<std::string> load_live_key(std::string_view key_id, SecretStore& store);
// The same, or the text a snippet without its key shows: kNoKeyringText when the desktop has no keyring,
// else kNoStoredKeyText.
std::expected<std::string, std::string> stored_live_key(std::string_view key_id, SecretStore& store);

// Whether a store's failure says that the desktop has no credential store to reach.
bool is_no_keyring_failure(std::string_view failure);

// The origin a key is bound to for an address: its scheme and host (with any port), lower-case.
std::string live_key_origin(std::string_view url);

// The key stored under `key_id` for a request to `url`, or the text its snippet shows instead (as
// stored_live_key). A key is bound to the origin of the first address it is sent to, recorded beside it in the
// store; for any other origin the answer is a failure text, and the key stays where it is.
std::expected<std::string, std::string> load_live_key_for(std::string_view key_id, std::string_view url,
                                                          SecretStore& store);

bool has_live_key(std::string_view key_id, SecretStore& store);
// Stores `key` trimmed of white space, replacing any key under that id; a new key is bound to the origin of `url`
// (the address its snippet sends it to), or without one again at its first use. A desktop without a keyring
// fails with kNoKeyringText.
std::expected<void, std::string> set_live_key(std::string_view key_id, std::string_view key, SecretStore& store,
                                              std::optional<std::string_view> url = std::nullopt);
// Every failure is ignored.
void delete_live_key(std::string_view key_id, SecretStore& store);

// The non-empty key ids that the readable live specifications of `pages` name.
std::set<std::string> live_key_ids(const std::vector<Page>& pages);

// The key ids that `previous` names and `next` no longer does. Touches no store.
std::vector<std::string> unused_live_key_ids(const AppConfig& previous, const AppConfig& next);

// Deletes the key of every id that `previous` named and `next` no longer does; touches nothing else.
void purge_unused_live_keys(const AppConfig& previous, const AppConfig& next, SecretStore& store);

}  // namespace kestrova
