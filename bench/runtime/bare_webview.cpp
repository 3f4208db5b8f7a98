// The floor the program stands on: one GTK window with one WebKit web view showing a static
// page, with the program's web settings and WebKit variables and nothing else. The runtime
// benchmark measures it beside the program so that the program's own cost can be told apart from
// the platform's.
#include <stdlib.h>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace {

// A dark block where the program's sign-in page draws its heading, so that the same pixel
// probe detects the first paint of both; with --ticking, a text that changes every second
// like the dashboard's countdown.
constexpr const char* kPage =
    "<!doctype html><html><body style=\"margin:0;background:#fafafa;font:24px sans-serif\">"
    "<div style=\"position:absolute;left:300px;top:92px;width:200px;height:40px;"
    "background:#111\"></div><p id=\"t\" style=\"margin-top:200px\"></p>%s</body></html>";
constexpr const char* kTicking =
    "<script>let n=1800;setInterval(()=>{n--;"
    "document.getElementById('t').textContent=Math.floor(n/60)+':'+String(n%60).padStart(2,'0')"
    "},1000)</script>";

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer) {
  gtk_main_quit();
  return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
  // The variables the program sets for itself (shell/gtk/gtk_backend.cpp), so that the floor
  // gains what the program gains from them.
  setenv("WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR", "1", 0);
  setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
  gtk_init(&argc, &argv);
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Bare web view");
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "settings", settings, nullptr));
  g_object_unref(settings);
  gtk_container_add(GTK_CONTAINER(window), view);
  const bool ticking = argc > 1 && g_strcmp0(argv[1], "--ticking") == 0;
  gchar* page = g_strdup_printf(kPage, ticking ? kTicking : "");
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), page, "about:blank");
  g_free(page);
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
