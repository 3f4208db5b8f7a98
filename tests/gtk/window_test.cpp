// Windows as other X clients see them: title, size, position, decoration, stacking hints and
// icon; operations and the monitor.
#include <gtest/gtest.h>

#include "backend_fixture.hpp"

namespace {

using namespace gtk_test;

// Each of the 32 × 32 = 1024 pixels appends four bytes, opaque red, so the image holds 4096 bytes;
// the test below expects the X server to report it as a 32 x 32 icon.
shell::RgbaImage red_icon() {
  shell::RgbaImage icon{32, 32, {}};
  for (int i = 0; i < 32 * 32; ++i) icon.pixels.insert(icon.pixels.end(), {255, 0, 0, 255});
  return icon;
}

TEST(Window, FromSpecAsTheDisplaySeesIt) {
  struct Case {
    shell::WindowSpec spec;
    bool undecorated;  // _MOTIF_WM_HINTS asks for no decorations
    bool above;
    bool skip_taskbar;
  };
  shell::WindowSpec framed = spec_for("framed");
  framed.title = "Brelmora framed";
  framed.width = 800;
  framed.height = 600;
  framed.x = 40;
  framed.y = 30;
  shell::WindowSpec prompt = spec_for("prompt");
  prompt.title = "Brelmora - Pause bien-être";
  prompt.width = 420;
  prompt.height = 520;
  prompt.x = 1480;
  prompt.y = 480;
  prompt.resizable = false;
  prompt.decorated = false;
  prompt.transparent = true;
  prompt.always_on_top = true;
  prompt.skip_taskbar = true;
  // The framed window keeps the defaults and must show none of the three hints; the prompt turns
  // off decorations and asks to stay above and off the taskbar, so it must show all three.
  const std::vector<Case> cases = {{framed, false, false, false}, {prompt, true, true, true}};

  BackendFixture f;
  ASSERT_TRUE(f.backend);
  Driver(*f.backend).run([&](Driver& d) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.spec.label);
      ASSERT_TRUE(d.on_loop([&] {
        // The red icon goes in place of echo_setup()'s so that _NET_WM_ICON has something to
        // report.
        ASSERT_TRUE(d.backend().create_window(c.spec, {kEchoBridge, red_icon()}));
      }));
      std::optional<unsigned long> xid;
      // xid is assigned inside the predicate, so it keeps the value from the poll that found the
      // window.
      ASSERT_TRUE(d.wait_until([&] { return (xid = find_x_window(c.spec.title)).has_value(); }));
      std::optional<XGeometry> g;
      // Geometry is polled until it matches the spec exactly, since the position and size may
      // settle only after the window is mapped; on failure the last reading is printed, or "no
      // geometry".
      ASSERT_TRUE(d.wait_until([&] {
        g = x_geometry(*xid);
        return g && g->width == c.spec.width && g->height == c.spec.height && g->x == *c.spec.x &&
               g->y == *c.spec.y;
      })) << (g ? std::to_string(g->x) + "," + std::to_string(g->y) + " " +
                      std::to_string(g->width) + "x" + std::to_string(g->height)
                : "no geometry");
      // The title is looked for between double quotes in the property's text, not as a bare
      // substring.
      EXPECT_NE(x_property(*xid, "_NET_WM_NAME").find("\"" + c.spec.title + "\""),
                std::string::npos);
      // No decorations: flags carry MWM_HINTS_DECORATIONS (2) and the decorations field is 0.
      const std::string motif = x_property(*xid, "_MOTIF_WM_HINTS");
      EXPECT_EQ(motif.find("= 0x2, 0x0, 0x0") != std::string::npos, c.undecorated) << motif;
      const std::string state = x_property(*xid, "_NET_WM_STATE");
      EXPECT_EQ(state.find("_NET_WM_STATE_ABOVE") != std::string::npos, c.above) << state;
      EXPECT_EQ(state.find("_NET_WM_STATE_SKIP_TASKBAR") != std::string::npos, c.skip_taskbar)
          << state;
      EXPECT_NE(x_property(*xid, "_NET_WM_ICON").find("Icon (32 x 32)"), std::string::npos);
    }
    // The pages share one web process: the later views are related to the first one.
    EXPECT_EQ(child_processes("WebKitWebProces").size(), 1u);
  });
}

TEST(Window, OperationsPostedFromOtherThreadsRunInOrderOnTheLoop) {
  BackendFixture f;
  ASSERT_TRUE(f.backend);
  std::vector<int> order;
  bool off_loop_seen = false;
  Driver(*f.backend).run([&](Driver& d) {
    EXPECT_FALSE(d.backend().is_loop_thread());
    ASSERT_TRUE(d.on_loop([&] {
      auto spec = spec_for("ops");
      spec.x = 10;
      spec.y = 10;
      ASSERT_TRUE(d.backend().create_window(spec, echo_setup()));
    }));
    std::optional<unsigned long> xid;
    ASSERT_TRUE(d.wait_until([&] { return (xid = find_x_window("test ops")).has_value(); }));
    // Two threads post at once; each one's tasks keep their order, and the window ends where
    // the last move of the second thread put it.
    auto poster = [&](int base) {
      for (int i = 0; i < 300; ++i)
        ASSERT_TRUE(d.backend().post([&, value = base + i] {
          // Any task that runs off the loop thread sets this flag; it is checked only after run
          // returns.
          if (!d.backend().is_loop_thread()) off_loop_seen = true;
          order.push_back(value);
        }));
    };
    std::thread first(poster, 0);
    // This thread posts its four window operations before its 300 values, so the last position it
    // asks for is (300, 400).
    std::thread second([&] {
      using Op = shell::WindowOperation;
      for (const auto& op :
           {Op::set_position(100, 100), Op::hide(), Op::show(), Op::set_position(300, 400)})
        ASSERT_TRUE(d.backend().post([&, op] { (void)d.backend().apply("ops", op); }));
      poster(1000);
    });
    first.join();
    second.join();
    // An empty task posted after both threads have joined; once it has run, every earlier task has
    // run too, if posting order holds.
    ASSERT_TRUE(d.on_loop([] {}));
    std::optional<XGeometry> g;
    EXPECT_TRUE(d.wait_until([&] {
      g = x_geometry(*xid);
      return g && g->x == 300 && g->y == 400;
    }));
  });
  // These checks run after the loop has ended, so nothing writes order or off_loop_seen anymore.
  EXPECT_FALSE(off_loop_seen);
  ASSERT_EQ(order.size(), 600u);
  std::vector<int> from_first, from_second;
  // Values below 1000 came from the first thread and the rest from the second; splitting them
  // checks each thread's order while leaving the interleaving between the threads free.
  for (int v : order) (v < 1000 ? from_first : from_second).push_back(v);
  for (int i = 0; i < 300; ++i) {
    EXPECT_EQ(from_first[i], i);
    EXPECT_EQ(from_second[i], 1000 + i);
  }
  // The loop is gone: posting reports it.
  EXPECT_FALSE(f.backend->post([] {}));
}

TEST(Window, UnknownLabelsAndBadSpecsAreErrors) {
  BackendFixture f;
  ASSERT_TRUE(f.backend);
  Driver(*f.backend).run([&](Driver& d) {
    ASSERT_TRUE(d.on_loop([&] {
      auto& b = d.backend();
      EXPECT_FALSE(b.apply("nobody", shell::WindowOperation::show()));
      EXPECT_FALSE(b.apply("nobody", shell::WindowOperation::close()));
      EXPECT_FALSE(b.current_monitor("nobody"));
      // "once" exists from here on, so the refused duplicate and the refused infinite move below
      // fail on their values, not on an unknown label.
      ASSERT_TRUE(b.create_window(spec_for("once"), echo_setup()));
      EXPECT_FALSE(b.create_window(spec_for("once"), echo_setup()));
      auto nan_size = spec_for("nan");
      // A NaN width is refused rather than handed to GTK.
      nan_size.width = std::nan("");
      EXPECT_FALSE(b.create_window(nan_size, echo_setup()));
      EXPECT_FALSE(b.apply("once", shell::WindowOperation::set_position(INFINITY, 0)));
    }));
  });
}

TEST(Window, MonitorOfShownAndHiddenWindows) {
  BackendFixture f;
  ASSERT_TRUE(f.backend);
  Driver(*f.backend).run([&](Driver& d) {
    auto hidden = spec_for("hidden");
    hidden.visible = false;
    std::optional<shell::Monitor> of_hidden, of_shown;
    ASSERT_TRUE(d.on_loop([&] {
      ASSERT_TRUE(d.backend().create_window(hidden, echo_setup()));
      ASSERT_TRUE(d.backend().create_window(spec_for("shown"), echo_setup()));
      // The hidden window's monitor is asked in the same loop task that created it, while no X
      // window is mapped for it.
      of_hidden = d.backend().current_monitor("hidden");
    }));
    ASSERT_TRUE(d.wait_until([&] { return find_x_window("test shown").has_value(); }));
    // The shown window is asked only after its X window has been found on the display.
    ASSERT_TRUE(d.on_loop([&] { of_shown = d.backend().current_monitor("shown"); }));
    // The hidden and shown windows must both report the test display's monitor at the origin, 1920
    // × 1080, with scale factor 1.
    for (const auto& m : {of_hidden, of_shown}) {
      ASSERT_TRUE(m);
      EXPECT_EQ(m->width, 1920u);  // the test display
      EXPECT_EQ(m->height, 1080u);
      EXPECT_EQ(m->scale_factor, 1.0);
      EXPECT_EQ(m->x, 0);
      EXPECT_EQ(m->y, 0);
    }
    // Never shown: no X window is mapped for it.
    EXPECT_FALSE(find_x_window("test hidden"));
  });
}

}  // namespace
