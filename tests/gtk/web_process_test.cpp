// A web process that dies takes no window down: its pages reload and keep their storage; one
// that keeps dying is restarted less and less often, then a notice offers to reload, the host
// is told, and after a quiet while the page is tried again by itself.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <csignal>
#include <thread>

#include "backend_fixture.hpp"
#include "gtk_widgets.hpp"
#include "shell/gtk/gtk_backend.hpp"

namespace {

using namespace gtk_test;
using Clock = std::chrono::steady_clock;

TEST(WebProcess, CrashReloadsThePagesWithTheirStorage) {
  BackendFixture f;
  ASSERT_TRUE(f.backend);
  f.host.set_asset("/index.html", html(R"(<!doctype html><html><body><script>
const before = localStorage.getItem("mark");
localStorage.setItem("mark", "set");
window.__BRELMORA_POST__(JSON.stringify({ kind: "loaded", before }));
</script></body></html>)"));
  Driver(*f.backend).run([&](Driver& d) {
    ASSERT_TRUE(d.on_loop([&] {
      ASSERT_TRUE(d.backend().create_window(spec_for("main"), echo_setup()));
      ASSERT_TRUE(d.backend().create_window(spec_for("prompt"), echo_setup()));
    }));
    ASSERT_TRUE(d.wait_until([&] { return f.host.messages_of("loaded").size() == 2; }));
    const auto web = child_processes("WebKitWebProces");
    ASSERT_EQ(web.size(), 1u);
    kill(web[0], SIGKILL);
    // Both pages come back on a new web process and find what they stored.
    ASSERT_TRUE(d.wait_until([&] { return f.host.messages_of("loaded").size() == 4; }));
    const auto loaded = f.host.messages_of("loaded");
    EXPECT_EQ(loaded[2].body["before"], "set");
    EXPECT_EQ(loaded[3].body["before"], "set");
  });
}

GtkWidget* find_button(GtkWidget* widget, const std::string& label) {
  if (GTK_IS_BUTTON(widget)) {
    const char* l = gtk_button_get_label(GTK_BUTTON(widget));
    if (l != nullptr && label == l) return widget;
  }
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  GtkWidget* found = nullptr;
  for (GList* it = children; it != nullptr && found == nullptr; it = it->next)
    found = find_button(GTK_WIDGET(it->data), label);
  g_list_free(children);
  return found;
}

TEST(WebProcess, RepeatedCrashesAreRestartedLessOftenThenLeftForTheUser) {
  BackendFixture f;
  ASSERT_TRUE(f.backend);
  constexpr auto kQuiet = 10s;
  auto& backend = dynamic_cast<shell::gtk::GtkBackend&>(*f.backend);
  backend.set_quiet_retry(kQuiet);
  // Five web processes started and shown one after the other can take more than the program's
  // minute on a loaded machine; what is tested here is the window's way through the policy's
  // decisions (the CrashBackoff test holds the minute itself), so the ends count for longer.
  backend.set_crash_window(30min);
  Driver(*f.backend).run([&](Driver& d) {
    ASSERT_TRUE(
        d.on_loop([&] { ASSERT_TRUE(d.backend().create_window(spec_for("main"), echo_setup())); }));
    std::vector<int> killed;
    std::vector<Clock::time_point> kills, starts;
    // Each new web process is killed as soon as it has shown the page. (One killed before it
    // has told WebKit its pid takes the whole program down inside WebKit's launcher, which
    // nothing outside WebKit can catch.)
    for (int round = 0; round < 5; ++round) {
      std::vector<int> fresh;
      ASSERT_TRUE(d.wait_until(
          [&] {
            fresh.clear();
            for (int pid : child_processes("WebKitWebProces"))
              if (std::ranges::find(killed, pid) == killed.end()) fresh.push_back(pid);
            return !fresh.empty();
          },
          60s, 20ms))  // read closely: the restart's time is checked below
          << "no new web process in round " << round;
      starts.push_back(Clock::now());
      const auto shown = static_cast<std::size_t>(round) + 1;
      ASSERT_TRUE(d.wait_until([&] { return f.host.messages_of("loaded").size() == shown; }));
      for (int pid : fresh) {
        kill(pid, SIGKILL);
        killed.push_back(pid);
      }
      kills.push_back(Clock::now());
    }
    // Each restart waited at least twice as long as the one before, from one second.
    for (std::size_t i = 0; i + 1 < starts.size(); ++i) {
      EXPECT_GE(starts[i + 1] - kills[i], 900ms * (1 << i)) << "restart " << i;
    }
    // The fifth end within the window leaves a notice with a reload button, and no restart.
    GtkWidget* button = nullptr;
    ASSERT_TRUE(d.wait_until([&] {
      d.on_loop([&] {
        GtkWidget* content = window_content("test main");
        button = content != nullptr ? find_button(content, "Recharger") : nullptr;
      });
      return button != nullptr;
    })) << "the five ends took "
        << std::chrono::duration_cast<std::chrono::milliseconds>(kills.back() - kills.front())
               .count()
        << " ms";
    EXPECT_EQ(f.host.stopped_pages(), std::vector<shell::WindowLabel>{"main"});
    std::this_thread::sleep_for(1500ms);
    for (int pid : child_processes("WebKitWebProces"))
      EXPECT_NE(std::ranges::find(killed, pid), killed.end()) << "restarted after the notice";
    // After the quiet while the page is tried again by itself.
    ASSERT_TRUE(d.wait_until([&] { return f.host.messages_of("loaded").size() == 6; }, 40s));
    EXPECT_GE(Clock::now() - kills.back(), kQuiet - 100ms);
    ASSERT_TRUE(d.on_loop([&] { EXPECT_TRUE(WEBKIT_IS_WEB_VIEW(window_content("test main"))); }));
  });
}

}  // namespace
