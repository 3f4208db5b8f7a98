// The program's own rendering choices: made by the back end, whatever the environment says,
// since a user's session sets none of the variables the test environment used to.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <string>

#include "backend_fixture.hpp"

namespace {

using namespace gtk_test;

WebKitWebView* find_view(GtkWidget* widget) {
  if (WEBKIT_IS_WEB_VIEW(widget)) return WEBKIT_WEB_VIEW(widget);
  if (!GTK_IS_BIN(widget)) return nullptr;
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(widget));
  return child != nullptr ? find_view(child) : nullptr;
}

WebKitHardwareAccelerationPolicy policy_of(const std::string& title) {
  WebKitHardwareAccelerationPolicy policy = WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS;
  GList* windows = gtk_window_list_toplevels();
  for (GList* it = windows; it != nullptr; it = it->next) {
    auto* window = GTK_WINDOW(it->data);
    if (gtk_window_get_title(window) == nullptr || title != gtk_window_get_title(window)) continue;
    if (WebKitWebView* view = find_view(GTK_WIDGET(window)))
      policy = webkit_settings_get_hardware_acceleration_policy(webkit_web_view_get_settings(view));
  }
  g_list_free(windows);
  return policy;
}

// The variables the back end sets for WebKit, which reads each once as it starts.
constexpr const char* kWebKitVariables[] = {"WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR",
                                            "WEBKIT_DISABLE_DMABUF_RENDERER"};

TEST(Rendering, SoftwareWithoutCompositingDmaBufRendererOrMemoryPressureMonitor) {
  unsetenv("WEBKIT_DISABLE_COMPOSITING_MODE");
  for (const char* name : kWebKitVariables) unsetenv(name);
  BackendFixture f;
  ASSERT_TRUE(f.backend);
  for (const char* name : kWebKitVariables) EXPECT_STREQ(std::getenv(name), "1") << name;
  Driver(*f.backend).run([&](Driver& d) {
    shell::WindowSpec spec = spec_for("main");
    spec.title = "Brelmora rendering";
    ASSERT_TRUE(d.on_loop([&] { ASSERT_TRUE(d.backend().create_window(spec, echo_setup())); }));
    ASSERT_TRUE(d.on_loop(
        [&] { EXPECT_EQ(policy_of(spec.title), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER); }));
  });
}

TEST(Rendering, TheUsersOwnWebKitVariablesStay) {
  for (const char* name : kWebKitVariables) setenv(name, "0", 1);
  BackendFixture f;
  ASSERT_TRUE(f.backend);
  for (const char* name : kWebKitVariables) EXPECT_STREQ(std::getenv(name), "0") << name;
}

}  // namespace
