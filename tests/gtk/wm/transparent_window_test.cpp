// A transparent window over another, with and without a compositor: what lies around the card
// its page paints shows the window below, and a click there reaches the window below.
#include <gtest/gtest.h>

#include <cstdio>
#include <tuple>
#include <utility>
#include <vector>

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
  ASSERT_TRUE(desktop.ready()) << desktop.why();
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
    ASSERT_TRUE(d.wait_until([&] {
      return is(screen_pixel(margin_x, margin_y), 0, 255, 0) &&
             is(screen_pixel(corner_x, corner_y), 0, 255, 0);
    })) << "around the card: "
        << screen_pixel(margin_x, margin_y).r << "," << screen_pixel(margin_x, margin_y).g << ","
        << screen_pixel(margin_x, margin_y).b;
    // A click beside the card reaches the window below; one on the card reaches the card.
    run_command("xdotool mousemove " + std::to_string(margin_x) + " " + std::to_string(margin_y) +
                " click 1");
    ASSERT_TRUE(d.wait_until([&] { return clicks_of(f.host, "below") == 1; }));
    run_command("xdotool mousemove " + std::to_string(at->x + 140) + " " +
                std::to_string(at->y + 115) + " click 1");
    ASSERT_TRUE(d.wait_until([&] { return clicks_of(f.host, "card") == 1; }));
    EXPECT_EQ(clicks_of(f.host, "below"), 1u);
    if (!then_composite) return;
    const auto xid = find_shown_x_window("test card");
    ASSERT_TRUE(xid);
    EXPECT_LT(bounding_width(*xid).value_or(0), 420);  // cut to the card
    ASSERT_TRUE(desktop.replace_manager(Manager::Xfwm4));
    // Composited, the window keeps its whole surface (the card's edges stay smooth) and still
    // lets clicks beside the card through.
    ASSERT_TRUE(d.wait_until([&] { return bounding_width(*xid).value_or(0) >= 420; }));
    run_command("xdotool mousemove " + std::to_string(margin_x + 5) + " " +
                std::to_string(margin_y + 5) + " click 1");
    ASSERT_TRUE(d.wait_until([&] { return clicks_of(f.host, "below") == 2; }));
    EXPECT_EQ(clicks_of(f.host, "card"), 1u);
  });
}

// Two windows below, side by side: white, and dark at x 900.
constexpr const char* kWhiteBelow =
    R"(<!doctype html><html><body style="margin:0;background:#ffffff"><script>
window.__BRELMORA_POST__(JSON.stringify({ kind: "loaded" }));</script></body></html>)";
constexpr const char* kDarkBelow =
    R"(<!doctype html><html><body style="margin:0;background:#202020"><script>
window.__BRELMORA_POST__(JSON.stringify({ kind: "loaded" }));</script></body></html>)";
// A white card as the prompt's, with a red mark at its middle to see where it is.
constexpr const char* kWhiteCard =
    R"(<!doctype html><html><body style="margin:0;background:transparent">
<div style="position:absolute;left:40px;top:40px;width:200px;height:150px;background:#ffffff;
            border-radius:16px"></div>
<div style="position:absolute;left:130px;top:105px;width:20px;height:20px;background:#ff0000"></div>
<script>window.__BRELMORA_POST__(JSON.stringify({ kind: "loaded" }));</script></body></html>)";

// The screen's pixels in a rectangle, row by row.
std::vector<Rgb> screen_area(int x, int y, int width, int height) {
  const std::string out = run_command("import -window root -crop " + std::to_string(width) + "x" +
                                      std::to_string(height) + "+" + std::to_string(x) + "+" +
                                      std::to_string(y) + " -depth 8 txt:- 2>/dev/null");
  std::vector<Rgb> pixels(static_cast<std::size_t>(width * height));
  std::size_t at = 0;
  while ((at = out.find('\n', at)) != std::string::npos) {
    ++at;
    int px = 0, py = 0;
    Rgb c;
    if (std::sscanf(out.c_str() + at, "%d,%d: (%d,%d,%d", &px, &py, &c.r, &c.g, &c.b) == 5 &&
        px < width && py < height)
      pixels[static_cast<std::size_t>(py * width + px)] = c;
  }
  return pixels;
}

// The card's four rounded corners as the screen shows them, the card at (x, y): every pixel is
// the card's white or the window below, never an edge pixel drawn over black.
std::string corner_faults(int x, int y, const Rgb& below) {
  std::string faults;
  int of_card = 0, of_below = 0;
  for (const auto& [cx, cy] : {std::pair{40, 40}, {224, 40}, {40, 174}, {224, 174}}) {
    const auto pixels = screen_area(x + cx, y + cy, 16, 16);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
      const Rgb& c = pixels[i];
      const bool card = c.r >= 250 && c.g >= 250 && c.b >= 250;
      const bool under = std::abs(c.r - below.r) <= 6 && std::abs(c.g - below.g) <= 6 &&
                         std::abs(c.b - below.b) <= 6;
      of_card += card ? 1 : 0;
      of_below += under && !card ? 1 : 0;
      if (!card && !under && faults.size() < 400) {
        faults += " (" + std::to_string(cx + static_cast<int>(i % 16)) + "," +
                  std::to_string(cy + static_cast<int>(i / 16)) + ")=" + std::to_string(c.r) + "," +
                  std::to_string(c.g) + "," + std::to_string(c.b);
      }
    }
  }
  if (of_card == 0 || (of_below == 0 && (below.r < 250))) faults += " the corners are not cut";
  return faults;
}

TEST(TransparentWindow, WithoutACompositorTheCornersShowNoDarkEdge) {
  PrivateDesktop desktop(Manager::Openbox);
  ASSERT_TRUE(desktop.ready()) << desktop.why();
  BackendFixture f;
  ASSERT_TRUE(f.backend);
  f.host.set_asset("/white.html", html(kWhiteBelow));
  f.host.set_asset("/dark.html", html(kDarkBelow));
  f.host.set_asset("/card.html", html(kWhiteCard));
  Driver(*f.backend).run([&](Driver& d) {
    for (const auto& [label, x] : {std::pair{"white", 0}, {"dark", 900}}) {
      auto below = spec_for(label, std::string(label) + ".html");
      below.decorated = false;
      below.width = 800;
      below.height = 700;
      below.x = x;
      below.y = 0;
      ASSERT_TRUE(d.on_loop([&] { ASSERT_TRUE(d.backend().create_window(below, echo_setup())); }));
    }
    ASSERT_TRUE(d.wait_until([&] { return f.host.messages_of("loaded").size() == 2; }));
    auto card = spec_for("card", "card.html");
    card.decorated = false;
    card.transparent = true;
    card.resizable = false;
    card.always_on_top = true;
    card.width = 420;
    card.height = 520;
    card.x = 1000;
    card.y = 100;
    ASSERT_TRUE(d.on_loop([&] { ASSERT_TRUE(d.backend().create_window(card, echo_setup())); }));
    for (const auto& [where, x, below] : {std::tuple{"over the dark window", 1000, Rgb{32, 32, 32}},
                                          {"over the white window", 100, Rgb{255, 255, 255}}}) {
      SCOPED_TRACE(where);
      ASSERT_TRUE(d.on_loop([&] {
        EXPECT_TRUE(d.backend().apply("card", shell::WindowOperation::set_position(x, 100)));
      }));
      std::optional<XGeometry> at;
      ASSERT_TRUE(d.wait_until([&] {
        const auto xid = find_shown_x_window("test card");
        at = xid ? x_geometry(*xid) : std::nullopt;
        return at && at->x == x && is(screen_pixel(at->x + 140, at->y + 115), 255, 0, 0);
      })) << "the card is not shown";
      // The edge is read from the page a few times while it settles: the last reading counts.
      std::string faults;
      d.wait_until([&] { return (faults = corner_faults(at->x, at->y, below)).empty(); }, 6s);
      EXPECT_EQ(faults, "");
    }
  });
}

TEST(TransparentWindow, WithoutACompositorTheMarginIsCutAway) {
  margin_shows_and_passes_what_is_below(Manager::Openbox, /*then_composite=*/true);
}

TEST(TransparentWindow, WithACompositorClicksBesideTheCardGoBelow) {
  margin_shows_and_passes_what_is_below(Manager::Xfwm4);
}

}  // namespace
