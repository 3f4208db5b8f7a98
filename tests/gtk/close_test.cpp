// Close requests: from the window manager and from the Close operation, both decided by the
// host; a prevented close keeps the window, an allowed one reports Destroyed once.
#include <gtest/gtest.h>

#include <algorithm>

#include "backend_fixture.hpp"

namespace {

using namespace gtk_test;
using Kind = shell::WindowEventKind;

long count(const std::vector<WindowEventRecord>& events, const std::string& label, Kind kind) {
  return std::count_if(events.begin(), events.end(),
                       [&](const auto& e) { return e.label == label && e.kind == kind; });
}

TEST(Close, RequestsGoThroughTheHost) {
  struct Case {
    std::string label;
    bool prevent;
    bool from_window_manager;  // else the Close operation
  };
  const Case cases[] = {
      {"kept-wm", true, true},
      {"kept-op", true, false},
      {"gone-wm", false, true},
      {"gone-op", false, false},
  };
  BackendFixture f;
  ASSERT_TRUE(f.backend);
  for (const auto& c : cases)
    if (c.prevent) f.host.prevent_close_of(c.label);
  Driver(*f.backend).run([&](Driver& d) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.label);
      ASSERT_TRUE(d.on_loop(
          [&] { ASSERT_TRUE(d.backend().create_window(spec_for(c.label), echo_setup())); }));
      std::optional<unsigned long> xid;
      ASSERT_TRUE(
          d.wait_until([&] { return (xid = find_x_window("test " + c.label)).has_value(); }));
      if (c.from_window_manager) {
        send_delete_request(*xid);
      } else {
        ASSERT_TRUE(d.on_loop(
            [&] { EXPECT_TRUE(d.backend().apply(c.label, shell::WindowOperation::close())); }));
      }
      ASSERT_TRUE(
          d.wait_until([&] { return count(f.host.events(), c.label, Kind::CloseRequested) == 1; }));
      bool still_there = false;
      ASSERT_TRUE(d.wait_until([&] {
        d.on_loop([&] {
          still_there = d.backend().apply(c.label, shell::WindowOperation::show()).has_value();
        });
        return still_there == c.prevent;
      }));
      if (c.prevent) {
        EXPECT_TRUE(x_geometry(*xid));  // by id: a search by title can miss under load
        EXPECT_EQ(count(f.host.events(), c.label, Kind::Destroyed), 0);
      } else {
        EXPECT_TRUE(d.wait_until([&] { return !x_geometry(*xid); }));
        EXPECT_EQ(count(f.host.events(), c.label, Kind::Destroyed), 1);
        // A late message for it is dropped quietly.
        ASSERT_TRUE(d.on_loop([&] { d.backend().deliver(c.label, shell::Json{{"late", true}}); }));
      }
    }
  });
}

}  // namespace
