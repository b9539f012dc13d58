// The asset lookup, the permission lists of the generated context, and which documents are our own.
#include "lib/app_context.hpp"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

AppContext small_context() {
  AppContext c;
  for (std::string_view p : {"/assets/main.js", "/index.html", "/settings.html", "/sub/index.html", "/ü.txt"})
    c.assets.push_back(Asset{p, "text/plain", p});
  return c;
}

TEST(AssetLookup, PathsFallBackInTheirOrder) {
  AppContext c = small_context();
  struct Case {
    std::string_view request;
    std::string_view served;
  };
  for (const Case& k : std::initializer_list<Case>{
           {"/", "/index.html"},
           {"", "/index.html"},
           {"/settings", "/settings.html"},
           {"/settings/", "/settings.html"},
           {"/settings.html", "/settings.html"},
           {"/sub", "/sub/index.html"},
           {"/assets/missing-Ab12.js", "/index.html"},
           {"/assets/main.js", "/assets/main.js"},
           {"/%C3%BC.txt", "/ü.txt"},
           {"/%FF.txt", "/index.html"},
       }) {
    const Asset* a = find_asset(c, k.request);
    ASSERT_NE(a, nullptr) << k.request;
    EXPECT_EQ(a->path, k.served) << k.request;
  }
  EXPECT_EQ(find_asset(AppContext{}, "/"), nullptr);
}

TEST(GeneratedContext, WindowsAndIdentity) {
  AppContext c = build_app_context();
  EXPECT_EQ(c.identity.identifier, "com.kestrova.desktop");
  EXPECT_EQ(c.identity.version, "0.3.2");
  ASSERT_EQ(c.windows.size(), 3u);
  EXPECT_EQ(c.windows[0].label, "main");
  EXPECT_TRUE(c.windows[0].transparent && c.windows[0].always_on_top && c.windows[0].skip_taskbar);
  EXPECT_FALSE(c.windows[0].decorations || c.windows[0].resizable || c.windows[0].visible);
  EXPECT_EQ(c.window("settings")->title, "Kestrova Settings");
  EXPECT_TRUE(c.window("settings")->centered);
  ASSERT_TRUE(c.window("onboarding")->min_inner_size.has_value());
  EXPECT_EQ(c.window("onboarding")->min_inner_size->width, 600);
  EXPECT_EQ(c.window("onboarding")->min_inner_size->height, 500);
  EXPECT_EQ(c.url_schemes, std::vector<std::string>{"kestrova"});
  EXPECT_EQ(c.update_pubkey.size(), 152u);
  // The default build names no update server; one that does names an https manifest.
  for (const std::string& endpoint : c.update_endpoints) EXPECT_TRUE(endpoint.starts_with("https://")) << endpoint;
  EXPECT_FALSE(c.update_settings_from_environment) << "only test programs read update settings from the environment";
  // The icon, when the front end is built, is the decoded 32 x 32 RGBA image.
  if (c.asset("/32x32.png") != nullptr) {
    EXPECT_EQ(c.icon.width, 32);
    EXPECT_EQ(c.icon.rgba.size(), 4096u);
  }
}

TEST(GeneratedContext, PermissionLists) {
  AppContext c = build_app_context();
  struct Case {
    std::string_view window;
    std::string_view command;
    std::optional<std::string_view> argument;
    Permission expected;
  };
  for (const Case& k : std::initializer_list<Case>{
           {"main", "plugin:updater|check", std::nullopt, Permission::denied},
           {"onboarding", "plugin:updater|check", std::nullopt, Permission::denied},
           {"settings", "plugin:updater|check", std::nullopt, Permission::allowed},
           {"main", "plugin:process|restart", std::nullopt, Permission::denied},
           {"settings", "plugin:process|restart", std::nullopt, Permission::allowed},
           {"main", "plugin:event|listen", std::nullopt, Permission::allowed},
           {"onboarding", "plugin:event|unlisten", std::nullopt, Permission::allowed},
           {"main", "plugin:opener|open_url", "ftp://example.com/f", Permission::out_of_scope},
           {"settings", "plugin:opener|open_url", "javascript:alert(1)", Permission::out_of_scope},
           {"main", "plugin:opener|open_url", "mailto:someone@example.com", Permission::allowed},
           {"main", "plugin:opener|open_url", "https://example.com/a/b?c", Permission::allowed},
           {"main", "plugin:opener|open_url", "tel:+123", Permission::allowed},
           {"main", "plugin:opener|open_path", "/home/u/file with space.txt", Permission::allowed},
           {"main", "plugin:window|show", std::nullopt, Permission::denied},
           {"main", "plugin:dialog|open", std::nullopt, Permission::denied},
           {"main", "plugin:process|exit", std::nullopt, Permission::denied},
           {"elsewhere", "plugin:event|listen", std::nullopt, Permission::denied},
       })
    EXPECT_EQ(check_permission(c, k.window, k.command, k.argument), k.expected) << k.window << " " << k.command;
  EXPECT_EQ(not_allowed_text("plugin:updater|check"), "Command plugin:updater|check not allowed by ACL");
}

TEST(OwnPages, OnlyDocumentsFromTheAssetOriginCount) {
  EXPECT_TRUE(is_own_page("kestrova-app://localhost/index.html"));
  EXPECT_TRUE(is_own_page("kestrova-app://localhost/"));
  for (std::string_view uri : {"kestrova-app://localhost", "kestrova-app://localhost.evil/x", "http://127.0.0.1/",
                               "file:///tmp/x.html", "data:text/html,hi", "about:blank", ""})
    EXPECT_FALSE(is_own_page(uri)) << uri;
}

TEST(OwnPages, AWindowNavigatesOnlyWithinItsOwnDocument) {
  const std::string_view own = "kestrova-app://localhost/overlay.html";
  struct Case {
    std::string_view uri;
    bool followed_link;
    bool allowed;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"kestrova-app://localhost/overlay.html", false, true},  // its first load, a reload by the shell
           {"kestrova-app://localhost/overlay.html#top", true, true},
           {"kestrova-app://localhost/overlay.html", true, false},  // a blanked link: a reload by the page
           {"kestrova-app://localhost/onboarding.html", true, false},
           {"kestrova-app://localhost/settings.html", false, false},
           {"kestrova-app://localhost/overlay.html.evil", false, false},
           {"kestrova-app://localhost.evil/overlay.html", false, false},
           {"https://example.org/", true, false},
           {"about:blank", false, false},
       })
    EXPECT_EQ(may_navigate(own, c.uri, c.followed_link), c.allowed) << c.uri << " " << c.followed_link;
}

TEST(PagePolicy, PicturesComeFromNowhereElse) {
  // A picture from the network would tell whoever named it when and where a page is looked at.
  const std::string policy(content_security_policy());
  const auto at = policy.find("img-src ");
  ASSERT_NE(at, std::string::npos);
  const std::string sources = policy.substr(at, policy.find(';', at) - at);
  for (const char* remote : {"https:", "http:", "*", "ws"}) EXPECT_EQ(sources.find(remote), std::string::npos) << sources;
}

TEST(PagePolicy, WorkersRunOnlyOurOwnScripts) {
  // A worker from a data: or blob: address would run script the policy keeps out of the pages themselves.
  const std::string policy(content_security_policy());
  const auto at = policy.find("worker-src ");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(policy.substr(at, policy.find(';', at) - at), "worker-src kestrova-app:");
}

}  // namespace
}  // namespace kestrova
