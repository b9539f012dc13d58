// The pages' own scheme (kestrova-app://localhost/...): the build's embedded pages, served to the web
// context, and the navigation rule that keeps every view on them.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "lib/app_context.hpp"
#include "lib/states.hpp"

namespace kestrova::platform {

class AssetScheme {
 public:
  // The pictures of image snippets (lib/pictures.hpp) are served from the configuration `config` holds.
  AssetScheme(const AppContext& context, ConfigState* config) : context_(context), config_(config) {}
  AssetScheme(const AssetScheme&) = delete;
  AssetScheme& operator=(const AssetScheme&) = delete;

  // Serves the scheme to every view of the context, as a secure origin that may answer CORS requests.
  void serve(WebKitWebContext* web_context);
  // Keeps the view on its own page (`own_uri`): any other navigation, and every new window, is refused.
  static void guard(WebKitWebView* view, const std::string& own_uri);

 private:
  static void on_request(WebKitURISchemeRequest* request, gpointer self);
  void serve_picture(WebKitURISchemeRequest* request, std::string path);
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer);

  const AppContext& context_;
  ConfigState* config_;
};

}  // namespace kestrova::platform
