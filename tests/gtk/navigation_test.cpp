// The web views show the program's own pages only: no navigation, frame or new window leaves
// brelmora://localhost, and nothing can be dropped onto them.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "backend_fixture.hpp"
#include "gtk_widgets.hpp"

namespace {

using namespace gtk_test;

// Tries what the hash names, then reports whether this document is still the one shown.
constexpr const char* kPage = R"(<!doctype html><html><body><script>
const post = (value) => window.__BRELMORA_POST__(JSON.stringify(value));
const how = location.hash.slice(1);
post({ kind: "loaded", href: location.href });
const tries = {
  remote: () => { location.href = "http://127.0.0.1:9/"; },
  blank: () => { location.href = "about:blank"; },
  file: () => { location.href = "file:///etc/hostname"; },
  link: () => { const a = document.createElement("a"); a.href = "http://127.0.0.1:9/x";
                document.body.append(a); a.click(); },
  open: () => { window.open("http://127.0.0.1:9/"); },
  frame: () => { const f = document.createElement("iframe"); f.src = "http://127.0.0.1:9/";
                 document.body.append(f); },
  own: () => { location.href = "/other.html"; },
};
if (tries[how]) setTimeout(() => {
  tries[how]();
  setTimeout(() => post({ kind: "still", how, frames: window.frames.length > 0 ?
    (() => { try { return String(window.frames[0].location.href); } catch (e) { return "foreign"; } })()
    : "" }), 800);
}, 50);
</script></body></html>)";

TEST(Navigation, OnlyTheProgramsOwnPagesAreShown) {
  BackendFixture f;
  ASSERT_TRUE(f.backend);
  f.host.set_asset("/index.html", html(kPage));
  f.host.set_asset("/other.html", html(R"(<!doctype html><script>
window.__BRELMORA_POST__(JSON.stringify({ kind: "other", href: location.href }));
</script>)"));
  const char* refused[] = {"remote", "blank", "file", "link", "open", "frame"};
  Driver(*f.backend).run([&](Driver& d) {
    // One window at a time: a page hidden behind others may have its timers held back.
    for (const char* how : refused) {
      SCOPED_TRACE(how);
      ASSERT_TRUE(d.on_loop([&] {
        ASSERT_TRUE(d.backend().create_window(spec_for(how, std::string("index.html#") + how),
                                              echo_setup()));
      }));
      ASSERT_TRUE(d.wait_until([&] {
        for (const auto& m : f.host.messages_of("still"))
          if (m.origin.webview == how) return true;
        return false;
      }));
      ASSERT_TRUE(
          d.on_loop([&] { (void)d.backend().apply(how, shell::WindowOperation::close()); }));
    }
    ASSERT_TRUE(d.on_loop([&] {
      ASSERT_TRUE(d.backend().create_window(spec_for("own", "index.html#own"), echo_setup()));
    }));
    for (const auto& m : f.host.messages_of("still")) {
      SCOPED_TRACE(m.text);
      // A frame stays empty rather than showing the other site.
      const std::string frame = m.body["frames"];
      EXPECT_TRUE(frame.empty() || frame == "about:blank") << frame;
    }
    // Each document stayed: it loaded once and is still the one that reports.
    for (const char* how : refused) {
      std::size_t loads = 0;
      for (const auto& m : f.host.messages_of("loaded"))
        if (m.origin.webview == how) ++loads;
      EXPECT_EQ(loads, 1u) << how;
    }
    // A page of the program's own origin is reached as before.
    ASSERT_TRUE(d.wait_until([&] { return f.host.messages_of("other").size() == 1; }));
    EXPECT_EQ(f.host.messages_of("other")[0].body["href"], "brelmora://localhost/other.html");
    // Nothing can be dropped onto a web view.
    ASSERT_TRUE(d.on_loop([&] {
      GtkWidget* view = window_content("test own");
      ASSERT_TRUE(WEBKIT_IS_WEB_VIEW(view));
      EXPECT_EQ(gtk_drag_dest_get_target_list(view), nullptr);
    }));
  });
}

}  // namespace
