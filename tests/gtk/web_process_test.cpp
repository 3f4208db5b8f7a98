// A web process that dies takes no window down: its pages reload and keep their storage.
#include <gtest/gtest.h>

#include <csignal>

#include "backend_fixture.hpp"

namespace {

using namespace gtk_test;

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

}  // namespace
