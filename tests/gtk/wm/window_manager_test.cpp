// Windows under real window managers, each on a display of its own: openbox (no compositor)
// and xfwm4 (compositing).
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <thread>

#include "backend_fixture.hpp"
#include "private_desktop.hpp"

namespace {

using namespace gtk_test;
using Manager = PrivateDesktop::Manager;

bool x_viewable(unsigned long window) {
  return run_command("xwininfo -id " + std::to_string(window) + " 2>/dev/null")
             .find("Map State: IsViewable") != std::string::npos;
}

// The user moves "main", closes it to the tray and brings it back: it comes back where it was.
void main_keeps_its_place(Manager manager) {
  PrivateDesktop desktop(manager);
  ASSERT_TRUE(desktop.ready()) << desktop.why();
  BackendFixture f;
  ASSERT_TRUE(f.backend);
  Driver(*f.backend).run([&](Driver& d) {
    ASSERT_TRUE(
        d.on_loop([&] { ASSERT_TRUE(d.backend().create_window(spec_for("main"), echo_setup())); }));
    std::optional<unsigned long> xid;
    ASSERT_TRUE(d.wait_until([&] { return (xid = own_x_window(d, "test main")).has_value(); }));
    // Now and then, on a loaded machine, openbox leaves the first map request of a window it
    // has just started beside unanswered (the window stays unmapped and not reparented): the
    // window is then shown once more, as a user would from the tray.
    if (!d.wait_until([&] { return x_viewable(*xid); }, 10s)) {
      std::cerr << "not mapped after 10 s; shown again. The display's windows:\n"
                << run_command("xwininfo -root -tree 2>&1 | head -40");
      ASSERT_TRUE(d.on_loop([&] {
        for (const auto& op : {shell::WindowOperation::hide(), shell::WindowOperation::show()})
          EXPECT_TRUE(d.backend().apply("main", op));
      }));
    }
    ASSERT_TRUE(d.wait_until([&] { return x_viewable(*xid); }))
        << run_command("xwininfo -root -tree 2>&1 | head -40");
    run_command("xdotool windowmove --sync " + std::to_string(*xid) + " 333 222");
    std::optional<XGeometry> before;
    ASSERT_TRUE(d.wait_until([&] {
      const auto g = x_geometry(*xid);
      const bool settled = g && before && g->x == before->x && g->y == before->y;
      before = g;
      return settled;
    }));
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      ASSERT_TRUE(d.on_loop(
          [&] { EXPECT_TRUE(d.backend().apply("main", shell::WindowOperation::hide())); }));
      ASSERT_TRUE(d.wait_until([&] { return !x_viewable(*xid); }));
      ASSERT_TRUE(d.on_loop([&] {
        for (const auto& op : {shell::WindowOperation::unminimize(), shell::WindowOperation::show(),
                               shell::WindowOperation::set_focus()})
          EXPECT_TRUE(d.backend().apply("main", op));
      }));
      ASSERT_TRUE(d.wait_until([&] { return x_viewable(*xid); }));
      std::optional<XGeometry> after;
      // Given time to settle where the window manager puts it.
      d.wait_until([&] {
        after = x_geometry(*xid);
        return after && after->x == before->x && after->y == before->y;
      });
      ASSERT_TRUE(after);
      EXPECT_EQ(after->x, before->x);
      EXPECT_EQ(after->y, before->y);
    }
  });
}

TEST(WindowManager, OpenboxMainKeepsItsPlaceAcrossHideAndShow) {
  main_keeps_its_place(Manager::Openbox);
}

TEST(WindowManager, Xfwm4MainKeepsItsPlaceAcrossHideAndShow) {
  main_keeps_its_place(Manager::Xfwm4);
}

// A close of "main" with no tray yet minimises it, whatever the moment of the close as the
// window first maps: before the window manager has taken the map in, or after it has mapped
// the window but before the loop has heard of it (a busy start holds the loop).
// One moment per test: a back end runs once per process.
void minimise_as_main_first_maps(bool hold_until_mapped) {
  const auto wm_state = [](unsigned long xid) { return x_property(xid, "WM_STATE"); };
  {
    PrivateDesktop desktop(Manager::Openbox);
    ASSERT_TRUE(desktop.ready()) << desktop.why();
    BackendFixture f;
    ASSERT_TRUE(f.backend);
    Driver(*f.backend).run([&](Driver& d) {
      std::optional<unsigned long> xid;
      ASSERT_TRUE(d.on_loop(
          [&] {
            ASSERT_TRUE(d.backend().create_window(spec_for("main"), echo_setup()));
            xid = own_x_window_here("test main");
            ASSERT_TRUE(xid);
            const auto deadline = std::chrono::steady_clock::now() + 20s;
            while (hold_until_mapped && wm_state(*xid).find("Normal") == std::string::npos &&
                   std::chrono::steady_clock::now() < deadline) {
              std::this_thread::sleep_for(20ms);
            }
            EXPECT_TRUE(d.backend().apply("main", shell::WindowOperation::minimize()));
          },
          40s));
      ASSERT_TRUE(xid);
      EXPECT_TRUE(
          d.wait_until([&] { return wm_state(*xid).find("Iconic") != std::string::npos; }, 10s))
          << wm_state(*xid);
    });
  }
}

TEST(WindowManager, OpenboxMinimiseWithTheFirstShowIsCarriedOut) {
  minimise_as_main_first_maps(/*hold_until_mapped=*/false);
}

TEST(WindowManager, OpenboxMinimiseBeforeTheLoopHearsOfTheMapIsCarriedOut) {
  minimise_as_main_first_maps(/*hold_until_mapped=*/true);
}

}  // namespace
