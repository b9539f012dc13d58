#define G_LOG_DOMAIN "kestrova"

#include "platform/asset_scheme.hpp"

#include <brotli/decode.h>

#include <cstdint>
#include <cstdio>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "lib/pictures.hpp"
#include "platform/gobject_ptr.hpp"
#include "platform/main_thread.hpp"
// Last: it names the engine's functions anew.
#include "platform/webkit_calls.hpp"

namespace kestrova::platform {

namespace {

// The stored Brotli stream, decompressed whole.
std::expected<std::string, std::string> decompress(std::string_view packed) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), BrotliDecoderDestroyInstance);
  if (!state) return std::unexpected(std::string("out of memory"));
  std::string out;
  const auto* next_in = reinterpret_cast<const std::uint8_t*>(packed.data());
  std::size_t avail_in = packed.size();
  std::uint8_t buffer[65536];
  for (;;) {
    std::uint8_t* next_out = buffer;
    std::size_t avail_out = sizeof buffer;
    BrotliDecoderResult r =
        BrotliDecoderDecompressStream(state.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(buffer), sizeof buffer - avail_out);
    if (r == BROTLI_DECODER_RESULT_SUCCESS) return out;
    if (r == BROTLI_DECODER_RESULT_ERROR || (r == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT && avail_in == 0))
      return std::unexpected(std::string("corrupt embedded asset"));
  }
}

}  // namespace

void AssetScheme::serve(WebKitWebContext* web_context) {
  const std::string scheme(kAssetScheme);
  webkit_web_context_register_uri_scheme(web_context, scheme.c_str(), on_request, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

void AssetScheme::guard(WebKitWebView* view, const std::string& own_uri) {
  // The view holds its own copy, so the rule lives exactly as long as the view.
  g_signal_connect_data(view, "decide-policy", G_CALLBACK(on_decide_policy), g_strdup(own_uri.c_str()),
                        [](gpointer s, GClosure*) { g_free(s); }, GConnectFlags{});
}

// Bytes as the stream takes them, without a copy: `owner` keeps them and goes when the engine is done with them.
template <class Owner>
static GBytesPtr bytes_kept_by(const void* data, gsize size, std::unique_ptr<Owner> owner) {
  return GBytesPtr(g_bytes_new_with_free_func(
      data, size, [](gpointer o) { std::unique_ptr<Owner>(static_cast<Owner*>(o)); }, owner.release()));
}

// The answer to a request, on the main thread: the stream holds the bytes until the engine is done with them.
static void finish(WebKitURISchemeRequest* request, std::string mime, GBytesPtr data) {
  const gsize size = g_bytes_get_size(data.get());
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(data.get()));
  GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
  webkit_uri_scheme_response_set_content_type(response.get(), mime.c_str());
  // The response takes over the headers. The type is named among them too: a script's fetch takes a body's
  // type from its headers alone, and a picture written out from one (an export) keeps its type.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Security-Policy", std::string(content_security_policy()).c_str());
  soup_message_headers_append(headers, "Content-Type", mime.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

static void not_found(WebKitURISchemeRequest* request, const char* path) {
  GErrorPtr error(g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such page: %s", path));
  webkit_uri_scheme_request_finish_error(request, error.get());
}

void AssetScheme::serve_picture(WebKitURISchemeRequest* request, std::string path) {
  // Found and decoded away from the main thread (a digest and a decoding of a megabyte or more each), and
  // answered back on it.
  auto work = [config = config_, held = ref(request), path = std::move(path)]() mutable {
    std::optional<PictureBytes> picture;
    if (config != nullptr)
      picture = config->config.with([&](const AppConfig& c) { return picture_at(c, path); });
    post_to_main([held = std::shared_ptr<WebKitURISchemeRequest>(held.release(), g_object_unref),
                  picture = std::move(picture), path = std::move(path)]() mutable {
      if (!picture) {
        not_found(held.get(), path.c_str());
        return;
      }
      g_debug("picture served: %s (%zu bytes)", path.c_str(), picture->bytes.size());
      // The held picture's own bytes, kept by the stream for as long as the engine reads them: no copy.
      GBytesPtr data = bytes_kept_by(picture->bytes.data(), picture->bytes.size(),
                                     std::make_unique<std::shared_ptr<const void>>(std::move(picture->owner)));
      finish(held.get(), std::move(picture->mime), std::move(data));
    });
  };
  try {
    std::thread(std::move(work)).detach();
  } catch (const std::system_error&) {
    not_found(request, path.c_str());
  }
}

void AssetScheme::on_request(WebKitURISchemeRequest* request, gpointer p) {
  auto* self = static_cast<AssetScheme*>(p);
  const std::string_view path = webkit_uri_scheme_request_get_path(request);
  if (path.starts_with(kPicturePathStart)) {
    self->serve_picture(request, std::string(path));
    return;
  }
  const Asset* asset = find_asset(self->context_, webkit_uri_scheme_request_get_path(request));
  if (asset == nullptr) {
    GErrorPtr error(g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such page: %s",
                                webkit_uri_scheme_request_get_path(request)));
    webkit_uri_scheme_request_finish_error(request, error.get());
    return;
  }
  auto bytes = decompress(asset->brotli);
  if (!bytes) {
    GErrorPtr error(g_error_new(G_IO_ERROR, G_IO_ERROR_FAILED, "%s", bytes.error().c_str()));
    webkit_uri_scheme_request_finish_error(request, error.get());
    return;
  }
  auto text = std::make_unique<std::string>(std::move(*bytes));
  const char* start = text->data();
  const gsize size = text->size();
  finish(request, std::string(asset->mime), bytes_kept_by(start, size, std::move(text)));
}

gboolean AssetScheme::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                       gpointer own_uri) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  std::string_view u = uri != nullptr ? uri : "";
  // Nothing but the window's own page loads, in any frame: the bridge checks the main frame's address, a frame
  // of another document (an srcdoc, sandboxed or not) could otherwise call it too, and another of our pages
  // would take the window over (the onboarding page in the overlay's). The pages use no frames. A followed
  // link never reloads the page, whatever its button or keys; new windows are never opened.
  const WebKitNavigationType how = webkit_navigation_action_get_navigation_type(action);
  const bool followed = how == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED || how == WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED ||
                        how == WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      may_navigate(static_cast<const char*>(own_uri), u, followed))
    return FALSE;
  std::fprintf(stderr, "kestrova: refused navigation to %s\n", uri != nullptr ? uri : "(none)");
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

}  // namespace kestrova::platform
