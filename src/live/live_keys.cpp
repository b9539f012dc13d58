/*
 * Keeps API keys in the credential store as pairs of entries: the key under its id, and beside it
 * the origin it may be sent to. Saving writes the key first and then its binding, or clears the
 * binding so that the next load for a URL sets it. Loading for a URL compares origins before it
 * reads the key, so a mismatch never fetches the secret. The remaining functions compare the key
 * ids named by two configurations and delete the entries of those dropped.
 */
#include "live/live_keys.hpp"

#include "lib/secret_store.hpp"
#include "lib/text.hpp"
#include "live/live_fetch.hpp"
#include "live/live_spec.hpp"

namespace kestrova {

namespace {

// UTF-16 code units of valid UTF-8 text: two for each 4-byte sequence, one for every other.
std::size_t utf16_units(std::string_view s) {
  std::size_t units = 0;
  for (unsigned char c : s) {
    // Continuation bytes (10xxxxxx) add nothing, so each character counts once, at its lead byte.
    // A lead byte of 0xF0 or more means a surrogate pair: "a" plus a four-byte emoji is five bytes
    // but three units.
    if ((c & 0xC0) == 0x80) continue;
    units += c >= 0xF0 ? 2 : 1;
  }
  return units;
}

// The entry beside a key's that holds the origin it is bound to.
std::string origin_entry(const std::string& key_entry) { return key_entry + "@origin"; }

}  // namespace

// Origins are compared as plain text, so both the stored and the requested one must come from
// here. A port stays part of the result: the same host with another port is another origin.
std::string live_key_origin(std::string_view url) {
  const std::size_t sep = url.find("://");
  std::string origin(sep == std::string_view::npos ? std::string_view{} : url.substr(0, sep));
  origin += "://";
  origin += live_host_text(url);
  for (char& c : origin)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return origin;
}

std::expected<std::string, std::string> load_live_key_for(std::string_view key_id, std::string_view url,
                                                          SecretStore& store) {
  auto entry = live_key_entry(key_id);
  if (!entry) return std::unexpected(std::string(kNoStoredKeyText));
  const std::string origin = live_key_origin(url);
  auto bound = store.read(origin_entry(*entry));
  // Three cases: a failed read, no binding yet, and a recorded origin. Only a recorded origin that
  // differs refuses the key here.
  if (bound && *bound && **bound != origin) {
    return std::unexpected("This API key was saved for " + **bound + " and is not sent to " + origin +
                           " \u2014 paste it again in Settings to use it here");
  }
  auto key = stored_live_key(key_id, store);
  // First use: the key is bound to where it goes now. A store that cannot keep the binding cannot keep the key.
  if (key && bound && !*bound) static_cast<void>(store.write(origin_entry(*entry), origin));
  return key;
}

std::expected<std::string, std::string> live_key_entry(std::string_view key_id) {
  if (key_id.size() > kMaxKeyIdBytes)
    return std::unexpected("The key id is longer than " + std::to_string(kMaxKeyIdBytes) + " bytes");
  return std::string(key_id);
}

bool is_no_keyring_failure(std::string_view failure) {
  return failure == kNoSecretServiceFailure || failure == kNoSessionBusFailure;
}

std::expected<std::string, std::string> stored_live_key(std::string_view key_id, SecretStore& store) {
  const std::string missing(kNoStoredKeyText);
  auto entry = live_key_entry(key_id);
  if (!entry) return std::unexpected(missing);
  auto secret = store.read(*entry);
  // Only a desktop without a keyring gets its own text; any other store failure reads the same as
  // a key that was never saved.
  if (!secret) return std::unexpected(is_no_keyring_failure(secret.error()) ? std::string(kNoKeyringText) : missing);
  if (!*secret) return std::unexpected(missing);
  return std::move(**secret);
}

std::optional<std::string> load_live_key(std::string_view key_id, SecretStore& store) {
  auto key = stored_live_key(key_id, store);
  if (!key) return std::nullopt;
  return std::move(*key);
}

bool has_live_key(std::string_view key_id, SecretStore& store) {
  std::optional<std::string> key = load_live_key(key_id, store);
  if (!key) return false;
  // The loaded copy is wiped before its memory is released, since only its existence matters here.
  wipe(*key);
  return true;
}

std::expected<void, std::string> set_live_key(std::string_view key_id, std::string_view key, SecretStore& store,
                                              std::optional<std::string_view> url) {
  auto entry = live_key_entry(key_id);
  if (!entry) return std::unexpected(entry.error());
  std::string trimmed(trim_space(key));
  std::expected<void, std::string> written;
  // The limit itself is allowed: 640 four-byte characters make 1280 units and pass, one more
  // character fails before the store is touched.
  if (utf16_units(trimmed) > kMaxKeyUnits) {
    written = std::unexpected("the key is longer than " + std::to_string(kMaxKeyUnits) + " UTF-16 code units");
  } else {
    written = store.write(*entry, trimmed);
    // Bound at once to where the editor showed it going; without an address, at its first use.
    if (written && url) written = store.write(origin_entry(*entry), live_key_origin(*url));
    else if (written) static_cast<void>(store.remove(origin_entry(*entry)));
  }
  // Runs before the returns below, so the local copy is wiped whether the write succeeded, failed
  // or was refused for length.
  wipe(trimmed);
  if (!written && is_no_keyring_failure(written.error())) return std::unexpected(std::string(kNoKeyringText));
  if (!written) return std::unexpected("Couldn't save the key: " + written.error());
  return {};
}

void delete_live_key(std::string_view key_id, SecretStore& store) {
  auto entry = live_key_entry(key_id);
  if (!entry) return;
  static_cast<void>(store.remove(*entry));
  static_cast<void>(store.remove(origin_entry(*entry)));
}

std::set<std::string> live_key_ids(const std::vector<Page>& pages) {
  std::set<std::string> ids;
  for (const LiveItem& item : collect_live_items(pages)) {
    auto spec = parse_live_spec(item.content);
    // Unreadable specifications add no id, and snippets sharing a key collapse into one.
    if (spec && spec->key_id) ids.insert(*spec->key_id);
  }
  return ids;
}

std::vector<std::string> unused_live_key_ids(const AppConfig& previous, const AppConfig& next) {
  // If the previous pages name a and b and the next ones b and c, only a is returned. An id stays
  // as long as one snippet still names it.
  const std::set<std::string> kept = live_key_ids(next.pages);
  std::vector<std::string> gone;
  for (const std::string& id : live_key_ids(previous.pages))
    if (!kept.contains(id)) gone.push_back(id);
  return gone;
}

void purge_unused_live_keys(const AppConfig& previous, const AppConfig& next, SecretStore& store) {
  for (const std::string& id : unused_live_key_ids(previous, next)) delete_live_key(id, store);
}

}  // namespace kestrova
