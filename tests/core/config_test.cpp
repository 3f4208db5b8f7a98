// The configuration record and the page permission sets.
#include <gmock/gmock.h>

#include <set>

#include "config/app_context.hpp"
#include "config/permissions.hpp"

namespace brelmora::testing {
namespace {

using ::testing::ElementsAre;

const shell::AppConfig& record() {
  static const shell::AppConfig config = [] {
    auto built = config::build_app_context();
    EXPECT_TRUE(built);
    return built ? std::move(*built) : shell::AppConfig{};
  }();
  return config;
}

// The expected values pin the packaged configuration record, so changing product metadata, the
// window defaults or the icon list means updating these literals together.
TEST(AppConfig, IdentityWindowAndPackage) {
  const auto& c = record();
  EXPECT_EQ(c.product_name, "brelmora");
  EXPECT_EQ(c.version, "0.1.0");
  EXPECT_EQ(c.identifier, "com.dromvale.brelmora");
  EXPECT_EQ(c.dev_url, "http://localhost:1420");
  EXPECT_EQ(c.frontend_dist, "../dist");
  EXPECT_THAT(c.bundle_icons,
              ElementsAre("icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                          "icons/icon.icns", "icons/icon.ico"));
  EXPECT_FALSE(c.use_https_scheme);
  EXPECT_FALSE(c.csp.has_value());
  EXPECT_EQ(c.package.name, "brelmora");
  EXPECT_EQ(c.package.internal_name, "brelmora");
  EXPECT_EQ(c.package.authors, "you");
  EXPECT_EQ(std::tie(c.package.version_major, c.package.version_minor, c.package.version_patch),
            std::make_tuple(0, 1, 0));

  // ASSERT rather than EXPECT because the window checks below index windows[0] and would read past
  // an empty vector.
  ASSERT_EQ(c.windows.size(), 1u);
  const shell::WindowSpec& w = c.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.page, "index.html");
  EXPECT_EQ(w.title, "Brelmora");
  EXPECT_EQ(w.width, 800);
  EXPECT_EQ(w.height, 600);
  EXPECT_FALSE(w.x || w.y || w.center);
  EXPECT_TRUE(w.create_at_startup && w.resizable && w.minimizable && w.maximizable && w.closable);
  EXPECT_FALSE(w.maximized || w.fullscreen || w.transparent || w.always_on_top ||
               w.always_on_bottom || w.skip_taskbar || w.content_protected || w.incognito ||
               w.zoom_hotkeys);
  EXPECT_TRUE(w.visible && w.focused && w.focusable && w.decorated && w.shadow && w.drag_drop);
}

TEST(AppConfig, EmbeddedFilesAndWindowIcon) {
  const auto& c = record();
  // Builds without embedded pages leave assets null, so the test is skipped rather than failed;
  // the icon checks are skipped with it.
  if (c.assets == nullptr) GTEST_SKIP() << "this build has no embedded pages";
  EXPECT_TRUE(c.assets->contains("/index.html"));
  EXPECT_EQ(c.default_window_icon.width, 32u);
  EXPECT_EQ(c.default_window_icon.height, 32u);
  // 4096 bytes is 32 × 32 pixels × 4 RGBA channels.
  EXPECT_EQ(c.default_window_icon.pixels.size(), 4096u);
}

TEST(Permissions, TwelveManifestsWithTheNamingRule) {
  const auto manifests = config::build_permission_manifests();
  std::vector<std::string> keys;
  for (const auto& [key, m] : manifests) keys.push_back(key);
  // The keys come out in the map's sorted order, so this list must stay alphabetical.
  EXPECT_THAT(keys, ElementsAre("core", "core:app", "core:event", "core:image", "core:menu",
                                "core:path", "core:resources", "core:tray", "core:webview",
                                "core:window", "notification", "opener"));
  // For each manifest, the number of commands it covers and the size of its default set.
  struct Count {
    const char* key;
    std::size_t commands;
    std::size_t defaults;
  };
  for (const Count& c :
       {Count{"core", 0, 9}, Count{"core:app", 12, 5}, Count{"core:event", 4, 4},
        Count{"core:image", 5, 5}, Count{"core:menu", 22, 22}, Count{"core:path", 8, 8},
        Count{"core:resources", 1, 1}, Count{"core:tray", 11, 11}, Count{"core:webview", 18, 4},
        Count{"core:window", 76, 26}, Count{"notification", 16, 16}, Count{"opener", 3, 3}}) {
    SCOPED_TRACE(c.key);
    const auto& m = manifests.at(c.key);
    // Only "opener" carries one permission beyond the per-command pairs: "allow-default-urls",
    // checked below, which has no commands, only a scope.
    const std::size_t extra = std::string(c.key) == "opener" ? 1 : 0;
    // Each command yields two permissions, an allow and a deny, as shown below for
    // set_always_on_top. For example, core:window has 76 commands, so 152 permissions, and opener
    // has 3 commands, so 2 × 3 + 1 = 7.
    EXPECT_EQ(m.permissions.size(), 2 * c.commands + extra);
    EXPECT_EQ(m.default_set.identifier, "default");
    EXPECT_EQ(m.default_set.permissions.size(), c.defaults);
    for (const std::string& member : m.default_set.permissions) {
      // "core" has 0 commands and so no permissions of its own. Its 9 default members cannot be
      // found in its own map, so only the other manifests are checked for membership.
      if (std::string(c.key) != "core") {
        EXPECT_TRUE(m.permissions.contains(member)) << member;
      }
    }
  }
  const auto& window = manifests.at("core:window").permissions;
  EXPECT_THAT(window.at("allow-set-always-on-top").commands_allowed,
              ElementsAre("set_always_on_top"));
  EXPECT_THAT(window.at("deny-set-always-on-top").commands_denied,
              ElementsAre("set_always_on_top"));
  const auto& urls = manifests.at("opener").permissions.at("allow-default-urls");
  EXPECT_TRUE(urls.commands_allowed.empty() && urls.commands_denied.empty());
  ASSERT_TRUE(urls.scope);
  EXPECT_EQ((*urls.scope)["allow"], shell::Json::parse(R"([{"url":"mailto:*"},{"url":"tel:*"},
                                                           {"url":"http://*"},{"url":"https://*"}])"));
}

TEST(Permissions, ResolvedGrant) {
  const auto& r = record().capability.resolved;
  // 105 is the sum of the per-service counts checked at the end of this test:
  // 5+4+5+22+16+2+8+1+11+4+27.
  EXPECT_EQ(r.allowed.size(), 105u);
  EXPECT_TRUE(r.denied.empty());
  EXPECT_FALSE(r.check_app_commands);
  std::map<std::string, int> by_service;
  for (const auto& [key, grants] : r.allowed) {
    const auto bar = key.find('|');
    // Every allowed key starts with the 7 characters "plugin:", so the service is the text between
    // them and the '|'. For example, "plugin:window|close" gives "window".
    ++by_service[key.substr(7, bar - 7)];
    // These three notification commands carry two grants each; every other key carries exactly
    // one.
    const bool twice = key == "plugin:notification|is_permission_granted" ||
                       key == "plugin:notification|request_permission" ||
                       key == "plugin:notification|show";
    ASSERT_EQ(grants.size(), twice ? 2u : 1u) << key;
    for (const auto& g : grants) {
      EXPECT_EQ(g.context, shell::ExecutionContext::Local);
      // The indices assume the window patterns are held in sorted order: ambra-prompt,
      // ambra-toast, main.
      ASSERT_EQ(g.windows.size(), 3u);
      EXPECT_EQ(g.windows[0].source(), "ambra-prompt");
      EXPECT_EQ(g.windows[1].source(), "ambra-toast");
      EXPECT_EQ(g.windows[2].source(), "main");
      EXPECT_TRUE(g.webviews.empty());
    }
  }
  EXPECT_EQ(by_service, (std::map<std::string, int>{{"app", 5},
                                                    {"event", 4},
                                                    {"image", 5},
                                                    {"menu", 22},
                                                    {"notification", 16},
                                                    {"opener", 2},
                                                    {"path", 8},
                                                    {"resources", 1},
                                                    {"tray", 11},
                                                    {"webview", 4},
                                                    {"window", 27}}));
  EXPECT_EQ(r.global_scopes.at("opener")["deny"], shell::Json::array());
  // The four allow entries are the four URL patterns of opener's allow-default-urls scope checked
  // above.
  EXPECT_EQ(r.global_scopes.at("opener")["allow"].size(), 4u);
}

TEST(Permissions, AccessCheck) {
  const auto& capability = record().capability;
  struct Case {
    const char* key;
    const char* window;
    bool local;
    bool granted;
  };
  // The cases pin exact, case-sensitive matching of both the command key and the window label. An
  // empty or longer label is refused, and so is a non-local origin. Keys outside the resolved
  // grant, including a plain app command such as show_main, also get false from allows().
  const Case cases[] = {
      {"plugin:window|close", "ambra-prompt", true, true},
      {"plugin:event|listen", "main", true, true},
      {"plugin:event|unlisten", "main", true, true},
      {"plugin:event|emit", "ambra-toast", true, true},
      {"plugin:notification|show", "main", true, true},
      {"plugin:opener|open_url", "main", true, true},
      {"plugin:app|shell_version", "main", true, true},
      {"plugin:window|set_title", "main", true, false},
      {"plugin:window|hide", "main", true, false},
      {"plugin:opener|open_path", "main", true, false},
      {"plugin:webview|print", "main", true, false},
      {"plugin:event|listen", "mainx", true, false},
      {"plugin:event|listen", "Main", true, false},
      {"plugin:event|listen", "", true, false},
      {"plugin:event|listen", "main", false, false},
      {"plugin:event|Listen", "main", true, false},
      {"show_main", "main", true, false},
  };
  for (const Case& c : cases) {
    // The same label is passed as both the window and the web view label of the origin.
    EXPECT_EQ(capability.allows(c.key, shell::PageOrigin{c.window, c.window, c.local}), c.granted)
        << c.key << " from " << c.window;
  }
}

TEST(WindowPattern, GlobsMatchWholeLabels) {
  struct Case {
    const char* pattern;
    const char* label;
    bool matches;
  };
  // Patterns must match the whole label: '*' matches any run, including an empty one, and '?'
  // matches exactly one character. So "main" does not match "main2" and "ambra-*" does not match
  // "ambra".
  for (const Case& c : {Case{"main", "main", true}, Case{"main", "main2", false},
                        Case{"ambra-*", "ambra-toast", true}, Case{"ambra-*", "ambra", false},
                        Case{"?ain", "main", true}, Case{"*", "", true},
                        Case{"a*b*c", "aXbYc", true}, Case{"a*b*c", "aXbY", false}}) {
    auto p = shell::WindowPattern::compile(c.pattern);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->matches(c.label), c.matches) << c.pattern << " ~ " << c.label;
  }
  // An empty pattern fails to compile, while "*" compiles and matches the empty label.
  EXPECT_FALSE(shell::WindowPattern::compile(""));
}

}  // namespace
}  // namespace brelmora::testing
