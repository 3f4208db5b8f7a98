// The page channel: the custom scheme serves the page, the page's messages reach the host
// with its labels, and delivered JSON arrives intact.
#include <gtest/gtest.h>

#include "backend_fixture.hpp"

namespace {

using namespace gtk_test;

std::string describe(const std::vector<PageMessage>& messages) {
  std::string text = "messages:";
  for (const auto& m : messages) text += "\n  " + m.text;
  return text;
}

using Fixture = BackendFixture;

TEST(PageChannel, SchemeServesThePageAndItsRequestsFromTheHost) {
  Fixture f;
  ASSERT_TRUE(f.backend);
  f.host.set_asset("/data.json", {200,
                                  "application/json",
                                  R"({"n":1})",
                                  {{"Access-Control-Allow-Origin", "brelmora://localhost"}}});
  Driver driver(*f.backend);
  driver.run([&](Driver& d) {
    ASSERT_TRUE(d.on_loop([&] {
      ASSERT_TRUE(d.backend().create_window(spec_for("probe", "index.html#/fetch"), echo_setup()));
    }));
    ASSERT_TRUE(d.wait_until([&] {
      return !f.host.messages_of("fetched").empty() && !f.host.messages_of("missing").empty();
    })) << describe(f.host.messages());
    const auto loaded = f.host.messages_of("loaded");
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].body["href"], "brelmora://localhost/index.html#/fetch");
    EXPECT_EQ(loaded[0].origin.window, "probe");
    EXPECT_EQ(loaded[0].origin.webview, "probe");
    EXPECT_TRUE(loaded[0].origin.local);

    EXPECT_EQ(loaded[0].body["origin"], "brelmora://localhost");

    // WebKit checks CORS on the scheme even for the page's own requests: these succeed only
    // because the host's Access-Control-Allow-Origin header reached it.
    const auto fetched = f.host.messages_of("fetched")[0].body;
    EXPECT_EQ(fetched["status"], 200);
    EXPECT_EQ(fetched["type"], "application/json");
    EXPECT_EQ(fetched["body"], R"({"n":1})");
    // A failure of the asset rule is a 404 with its text, not a network error.
    const auto missing = f.host.messages_of("missing")[0].body;
    EXPECT_EQ(missing["status"], 404);
    EXPECT_EQ(missing["body"], "asset not found: /missing");

    // The host sees the path alone: no query, no fragment.
    const auto paths = f.host.requested_paths();
    EXPECT_NE(std::find(paths.begin(), paths.end(), "/index.html"), paths.end());
    EXPECT_NE(std::find(paths.begin(), paths.end(), "/data.json"), paths.end());
    for (const auto& path : paths) EXPECT_EQ(path.find_first_of("?#"), std::string::npos) << path;
  });
}

TEST(PageChannel, DeliveredJsonArrivesIntact) {
  Fixture f;
  ASSERT_TRUE(f.backend);
  // Text that breaks naive splicing into a script or an HTML page.
  const std::vector<std::string> tricky = {
      R"(say "hi" and 'bye')",  "</script><script>window.__BRELMORA_POST__('owned')</script>",
      R"(back\slash \" \\ \n)", "line\u2028separator\u2029paragraph",
      "new\nline\ttab\r",       "\x01 control",
      "`${template}`",          "é €  𝄞",
  };
  shell::Json message = {{"callback", 7}, {"payload", tricky}, {"nested", {{"k", tricky}}}};
  Driver driver(*f.backend);
  driver.run([&](Driver& d) {
    ASSERT_TRUE(d.on_loop(
        [&] { ASSERT_TRUE(d.backend().create_window(spec_for("probe"), echo_setup())); }));
    ASSERT_TRUE(d.wait_until([&] { return !f.host.messages_of("loaded").empty(); }));
    ASSERT_TRUE(d.on_loop([&] {
      d.backend().deliver("probe", message);
      d.backend().deliver("probe", shell::Json{{"bad", std::string("a\xff"
                                                                   "b")}});
      d.backend().deliver("nobody", message);  // dropped quietly
    }));
    ASSERT_TRUE(d.wait_until([&] { return f.host.messages_of("echo").size() == 2; }));
    const auto echoes = f.host.messages_of("echo");
    EXPECT_EQ(echoes[0].body["message"], message);
    // Invalid UTF-8 is replaced, never thrown.
    EXPECT_EQ(echoes[1].body["message"]["bad"], "a\uFFFDb");
    EXPECT_TRUE(f.host.messages_of("owned").empty());
    for (const auto& m : f.host.messages()) EXPECT_NE(m.text, "owned");
  });
}

}  // namespace
