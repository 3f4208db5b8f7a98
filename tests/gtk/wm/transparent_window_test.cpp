// A transparent window over another, with and without a compositor: what lies around the card
// its page paints shows the window below, and a click there reaches the window below.
#include <gtest/gtest.h>

#include <cstdio>

#include "backend_fixture.hpp"
#include "private_desktop.hpp"

namespace {

using namespace gtk_test;
using Manager = PrivateDesktop::Manager;

constexpr const char* kBelow = R"(<!doctype html><html><body style="margin:0;background:#00ff00">
<script>
document.addEventListener("mousedown", (e) => window.__BRELMORA_POST__(JSON.stringify(
  { kind: "clicked", x: e.clientX, y: e.clientY })));
window.__BRELMORA_POST__(JSON.stringify({ kind: "loaded" }));
</script></body></html>)";

// A card at (40, 40), 200 x 150, with rounded corners, on a transparent page.
constexpr const char* kCard = R"(<!doctype html><html><body style="margin:0;background:transparent">
<div style="position:absolute;left:40px;top:40px;width:200px;height:150px;background:#ff0000;
            border-radius:16px"></div>
<script>
document.addEventListener("mousedown", (e) => window.__BRELMORA_POST__(JSON.stringify(
  { kind: "clicked", x: e.clientX, y: e.clientY })));
window.__BRELMORA_POST__(JSON.stringify({ kind: "loaded" }));
</script></body></html>)";

struct Rgb {
  int r = -1, g = -1, b = -1;
};

// The screen's pixel, as a screenshot of the root window shows it.
Rgb screen_pixel(int x, int y) {
  const std::string out =
      run_command("import -window root -crop 1x1+" + std::to_string(x) + "+" + std::to_string(y) +
                  " -depth 8 txt:- 2>/dev/null | tail -n 1");
  Rgb c;
  const auto open = out.find('(');
  if (open != std::string::npos) std::sscanf(out.c_str() + open, "(%d,%d,%d", &c.r, &c.g, &c.b);
  return c;
}

bool is(const Rgb& c, int r, int g, int b) {
  return std::abs(c.r - r) < 40 && std::abs(c.g - g) < 40 && std::abs(c.b - b) < 40;
}

std::size_t clicks_of(const FakeHost& host, const std::string& webview) {
  std::size_t n = 0;
  for (const auto& m : host.messages_of("clicked"))
    if (m.origin.webview == webview) ++n;
  return n;
}

// The width of the window's bounding shape, as the X server reports it (the window's own
// width when it has none).
std::optional<int> bounding_width(unsigned long window) {
  const std::string out =
      run_command("xwininfo -shape -id " + std::to_string(window) + " 2>/dev/null");
  if (out.find("No window shape defined") != std::string::npos) {
    const auto width = out.find("Width:");
    if (width == std::string::npos) return std::nullopt;
    return std::atoi(out.c_str() + width + 6);
  }
  const auto at = out.find("Bounding shape extents:");
  if (at == std::string::npos) return std::nullopt;
  const auto geometry = out.find("-geometry ", at);
  if (geometry == std::string::npos) return std::nullopt;
  return std::atoi(out.c_str() + geometry + 10);
}

// Then, if asked, a compositing window manager replaces the first one.
void margin_shows_and_passes_what_is_below(Manager manager, bool then_composite = false) {
  PrivateDesktop desktop(manager);
  ASSERT_TRUE(desktop.ready());
  BackendFixture f;
  ASSERT_TRUE(f.backend);
  f.host.set_asset("/below.html", html(kBelow));
  f.host.set_asset("/card.html", html(kCard));
  Driver(*f.backend).run([&](Driver& d) {
    auto below = spec_for("below", "below.html");
    below.decorated = false;
    below.width = 900;
    below.height = 700;
    below.x = 0;
    below.y = 0;
    auto card = spec_for("card", "card.html");
    card.decorated = false;
    card.transparent = true;
    card.resizable = false;
    card.always_on_top = true;
    card.width = 420;
    card.height = 520;
    card.x = 100;
    card.y = 100;
    ASSERT_TRUE(d.on_loop([&] { ASSERT_TRUE(d.backend().create_window(below, echo_setup())); }));
    ASSERT_TRUE(d.wait_until([&] { return f.host.messages_of("loaded").size() == 1; }));
    ASSERT_TRUE(d.on_loop([&] { ASSERT_TRUE(d.backend().create_window(card, echo_setup())); }));
    ASSERT_TRUE(d.wait_until([&] { return f.host.messages_of("loaded").size() == 2; }));
    std::optional<XGeometry> at;
    ASSERT_TRUE(d.wait_until([&] {
      const auto xid = find_shown_x_window("test card");
      at = xid ? x_geometry(*xid) : std::nullopt;
      return at && is(screen_pixel(at->x + 140, at->y + 115), 255, 0, 0);
    })) << "the card is not shown";
    const int margin_x = at->x + 10, margin_y = at->y + 10;
    const int corner_x = at->x + 41, corner_y = at->y + 41;  // cut by the rounded corner
    ASSERT_TRUE(d.wait_until(
        [&] {
          return is(screen_pixel(margin_x, margin_y), 0, 255, 0) &&
                 is(screen_pixel(corner_x, corner_y), 0, 255, 0);
        },
        10s))
        << "around the card: " << screen_pixel(margin_x, margin_y).r << ","
        << screen_pixel(margin_x, margin_y).g << "," << screen_pixel(margin_x, margin_y).b;
    // A click beside the card reaches the window below; one on the card reaches the card.
    run_command("xdotool mousemove " + std::to_string(margin_x) + " " + std::to_string(margin_y) +
                " click 1");
    ASSERT_TRUE(d.wait_until([&] { return clicks_of(f.host, "below") == 1; }, 10s));
    run_command("xdotool mousemove " + std::to_string(at->x + 140) + " " +
                std::to_string(at->y + 115) + " click 1");
    ASSERT_TRUE(d.wait_until([&] { return clicks_of(f.host, "card") == 1; }, 10s));
    EXPECT_EQ(clicks_of(f.host, "below"), 1u);
    if (!then_composite) return;
    const auto xid = find_shown_x_window("test card");
    ASSERT_TRUE(xid);
    EXPECT_LT(bounding_width(*xid).value_or(0), 420);  // cut to the card
    ASSERT_TRUE(desktop.replace_manager(Manager::Xfwm4));
    // Composited, the window keeps its whole surface (the card's edges stay smooth) and still
    // lets clicks beside the card through.
    ASSERT_TRUE(d.wait_until([&] { return bounding_width(*xid).value_or(0) >= 420; }, 15s));
    run_command("xdotool mousemove " + std::to_string(margin_x + 5) + " " +
                std::to_string(margin_y + 5) + " click 1");
    ASSERT_TRUE(d.wait_until([&] { return clicks_of(f.host, "below") == 2; }, 10s));
    EXPECT_EQ(clicks_of(f.host, "card"), 1u);
  });
}

TEST(TransparentWindow, WithoutACompositorTheMarginIsCutAway) {
  margin_shows_and_passes_what_is_below(Manager::Openbox, /*then_composite=*/true);
}

TEST(TransparentWindow, WithACompositorClicksBesideTheCardGoBelow) {
  margin_shows_and_passes_what_is_below(Manager::Xfwm4);
}

}  // namespace
