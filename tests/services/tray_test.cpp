// The tray icon against the fake StatusNotifierWatcher host, plus its pixel conversion.
#include <glib.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "child_process.hpp"
#include "shell/gtk/services_gtk.hpp"
#include "shell/gtk/tray_icon_pixmap.hpp"

namespace {

using brelmora_test::ChildProcess;
using nlohmann::json;
using namespace std::chrono_literals;

// Path of the fake StatusNotifierWatcher script, which start_watcher runs with python3; the
// directory comes from the BRELMORA_FAKES_DIR macro, so the build must define it.
const std::string kFake = std::string(BRELMORA_FAKES_DIR) + "/fake_sni_watcher.py";

// Each pixel's four bytes go from R,G,B,A to A,R,G,B order: the first pixel 10 20 30 40 becomes 40
// 10 20 30, and the second pixel is converted on its own.
TEST(TrayIconPixmap, MovesAlphaFirstAndRefusesBadBuffers) {
  const shell::RgbaImage two{2, 1, {0x10, 0x20, 0x30, 0x40, 0xA1, 0xB2, 0xC3, 0xD4}};
  EXPECT_EQ(shell::gtk::argb32_from_rgba(two),
            (std::vector<std::uint8_t>{0x40, 0x10, 0x20, 0x30, 0xD4, 0xA1, 0xB2, 0xC3}));
  // A buffer must hold exactly width × height × 4 bytes. A 2×2 image needs 16 bytes, so 15 and 17
  // are both refused. Zero width is refused even with 16 bytes present. 0x10000 × 0x10000 pixels
  // is 2^32, which does not fit in 32 bits.
  const struct {
    const char* name;
    shell::RgbaImage image;
  } bad[] = {
      {"empty", {0, 0, {}}},
      {"zero width", {0, 4, std::vector<std::uint8_t>(16)}},
      {"short buffer", {2, 2, std::vector<std::uint8_t>(15)}},
      {"long buffer", {2, 2, std::vector<std::uint8_t>(17)}},
      {"size overflowing 32 bits", {0x10000, 0x10000, {}}},
  };
  for (const auto& c : bad) {
    EXPECT_FALSE(shell::gtk::argb32_from_rgba(c.image).has_value()) << c.name;
  }
}

// Lowercase hex, two digits per byte with the high nibble first, so 0x4A gives "4a". The test
// compares the pixmap bytes the fake reports against this form.
std::string hex(const std::vector<std::uint8_t>& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (const auto b : bytes) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

// Fixture shared by the watcher tests and the XEmbed tests. Callbacks from the tray service land
// in icon_events_ and menu_events_, and the helpers keep the default GLib main context turning
// while they wait.
class TrayTest : public ::testing::Test {
 protected:
  // Tests are skipped without a session bus because the item lives on it. The 32×32 icon holds
  // 1024 distinct pixels: R = i mod 256, G = R xor 0x55, B = 0x80, A = 255 − R. For i = 3 that is
  // 03 56 80 fc, so any swapped channel shows up in the comparisons.
  void SetUp() override {
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) {
      GTEST_SKIP() << "needs a session bus: run inside scripts/with-test-env";
    }
    for (std::uint32_t i = 0; i < 32 * 32; ++i) {
      const auto v = static_cast<std::uint8_t>(i);
      icon_.pixels.insert(icon_.pixels.end(), {v, static_cast<std::uint8_t>(v ^ 0x55), 0x80,
                                               static_cast<std::uint8_t>(255 - v)});
    }
  }

  // Takes the icons off the bus so the next test starts with no item registered. The null check
  // covers a service that make_tray_service did not create.
  void TearDown() override {
    if (service_) service_->remove_all();
  }

  // Without a host: a watcher service that no panel showing items stands behind.
  std::unique_ptr<ChildProcess> start_watcher(bool with_host = true) {
    // With --no-host the fake answers as a watcher but reports no host showing items.
    std::vector<std::string> argv{"/usr/bin/python3", kFake, "serve"};
    if (!with_host) argv.emplace_back("--no-host");
    auto watcher = std::make_unique<ChildProcess>(argv);
    // Blocks until the fake says it is ready. EXPECT is used instead of ASSERT because gtest's
    // ASSERT macros need a function that returns void.
    EXPECT_TRUE(next(*watcher, "{\"event\": \"ready\"").is_object());
    return watcher;
  }

  // Four menu entries, the second a separator; the fake lists it with type "separator". The
  // callbacks capture this. service_ is declared after the event vectors, so it is destroyed
  // first, before those vectors go away.
  shell::TrayIconSpec spec() {
    shell::TrayIconSpec s;
    s.id = "com.dromvale.brelmora";
    s.icon = icon_;
    s.tooltip = "Brelmora";
    s.menu = {{"show", "Afficher l'app"},
              {"", "", true, true},
              {"test_notification", "Tester Prompt"},
              {"quit", "Quitter"}};
    s.on_icon_event = [this](const shell::TrayIconEvent& e) { icon_events_.push_back(e); };
    s.on_menu_event = [this](const shell::TrayMenuEvent& e) { menu_events_.push_back(e.id); };
    return s;
  }

  // Runs the default main context (our side of the bus) until the fake prints a line
  // starting with `prefix`.
  static json next(ChildProcess& fake, const std::string& prefix) {
    // Each pass drains every pending main-context event without blocking, then waits up to 5 ms
    // for one line. Lines that do not begin with prefix are thrown away. The prefix is compared as
    // raw text, so it must match the fake's spacing exactly. On timeout this returns a null json,
    // which callers test with is_object.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      if (auto line = fake.read_line(5ms)) {
        if (line->starts_with(prefix)) return json::parse(*line);
      }
    }
    return json();
  }

  // The reply is matched on the text before the first space: "activate 12 34" waits for a line
  // starting {"reply": "activate". A command with no space is used whole.
  static json ask(ChildProcess& fake, const std::string& command) {
    fake.write_line(command);
    const std::string verb = command.substr(0, command.find(' '));
    return next(fake, "{\"reply\": \"" + verb + "\"");
  }

  template <class Pred>
  static void pump_until(Pred done, std::chrono::milliseconds limit = 5s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      g_main_context_iteration(nullptr, FALSE);
      g_usleep(1000);
    }
  }

  shell::RgbaImage icon_{32, 32, {}};
  std::vector<shell::TrayIconEvent> icon_events_;
  std::vector<std::string> menu_events_;
  // Created once per test by the fixture's construction, before SetUp runs.
  std::unique_ptr<shell::TrayService> service_ = shell::gtk::make_tray_service();
};

TEST_F(TrayTest, HostReadsTheItemAndDrivesItsClicksAndMenu) {
  auto watcher = start_watcher();
  ASSERT_TRUE(service_->add_icon(spec()).has_value());
  const json registered = next(*watcher, "{\"event\": \"registered\"");
  ASSERT_TRUE(registered.is_object());
  const std::string service = registered["service"];
  // The bus name must carry this process's pid followed by a further suffix.
  EXPECT_TRUE(service.starts_with("org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-"))
      << service;

  const json props = ask(*watcher, "props")["properties"];
  EXPECT_EQ(props["Category"], "ApplicationStatus");
  EXPECT_EQ(props["Id"], "com.dromvale.brelmora");
  // Read by some hosts, which log errors when they are missing.
  EXPECT_EQ(props["OverlayIconPixmap"], json::array());
  EXPECT_EQ(props["AttentionIconPixmap"], json::array());
  EXPECT_EQ(props["IconThemePath"], "");
  EXPECT_EQ(props["Title"], "Brelmora");
  EXPECT_EQ(props["Status"], "Active");
  EXPECT_EQ(props["ItemIsMenu"], false);
  // The tooltip is icon name, pixmap list, title and description, in the StatusNotifierItem order.
  // Only the title is filled in.
  EXPECT_EQ(props["ToolTip"], json::array({"", json::array(), "Brelmora", ""}));
  // The expected ARGB is rebuilt here independently of argb32_from_rgba, with the same reordering
  // as in the conversion test.
  std::vector<std::uint8_t> argb;
  for (std::size_t i = 0; i < icon_.pixels.size(); i += 4) {
    argb.insert(argb.end(),
                {icon_.pixels[i + 3], icon_.pixels[i], icon_.pixels[i + 1], icon_.pixels[i + 2]});
  }
  // One pixmap of width, height and hex-encoded bytes.
  EXPECT_EQ(props["IconPixmap"], json::array({json::array({32, 32, hex(argb)})}));

  using B = shell::MouseButton;
  using S = shell::ButtonState;
  // Each method the host may call maps to a button. Every call must produce a press followed by a
  // release at the coordinates passed, 12 and 34.
  const struct {
    const char* command;
    B button;
  } clicks[] = {
      {"activate 12 34", B::Left}, {"context 12 34", B::Right}, {"secondary 12 34", B::Middle}};
  for (const auto& c : clicks) {
    SCOPED_TRACE(c.command);
    icon_events_.clear();
    EXPECT_EQ(ask(*watcher, c.command).value("ok", false), true);
    pump_until([&] { return icon_events_.size() >= 2; });
    ASSERT_EQ(icon_events_.size(), 2u);
    for (const auto& [event, state] :
         {std::pair{icon_events_[0], S::Pressed}, {icon_events_[1], S::Released}}) {
      EXPECT_EQ(event.kind, shell::TrayIconEvent::Kind::Click);
      EXPECT_EQ(event.button, c.button);
      EXPECT_EQ(event.state, state);
      EXPECT_EQ(event.x, 12);
      EXPECT_EQ(event.y, 34);
    }
  }
  icon_events_.clear();
  EXPECT_EQ(ask(*watcher, "scroll").value("ok", false), true);
  // Scrolling must produce no icon event. Since nothing is expected, the test waits out a fixed
  // 300 ms.
  pump_until([] { return false; }, 300ms);  // a wrong event would arrive by then
  EXPECT_TRUE(icon_events_.empty());

  const json layout = ask(*watcher, "layout")["items"];
  ASSERT_EQ(layout.size(), 4u) << layout.dump();
  EXPECT_EQ(layout[0]["label"], "Afficher l'app");
  EXPECT_EQ(layout[1]["type"], "separator");
  EXPECT_EQ(layout[2]["label"], "Tester Prompt");
  EXPECT_EQ(layout[3]["label"], "Quitter");
  // Clicking an entry by its label must deliver exactly that entry's id once.
  for (const auto& [label, id] : {std::pair{"Afficher l'app", "show"},
                                  {"Tester Prompt", "test_notification"},
                                  {"Quitter", "quit"}}) {
    menu_events_.clear();
    EXPECT_FALSE(ask(*watcher, std::string("click ") + label).contains("error"));
    pump_until([&] { return !menu_events_.empty(); });
    EXPECT_EQ(menu_events_, std::vector<std::string>{id}) << label;
  }
}

// The item exists before any watcher does. Each registration, whether after a restart of the fake
// or with a new process, must reuse the same bus name.
TEST_F(TrayTest, RegistersWithEachNewWatcherAndLeavesTheBusOnRemoval) {
  // No watcher yet: the item is still added and waits for one.
  ASSERT_TRUE(service_->add_icon(spec()).has_value());
  auto watcher = start_watcher();
  const json first = next(*watcher, "{\"event\": \"registered\"");
  ASSERT_TRUE(first.is_object());

  EXPECT_EQ(ask(*watcher, "restart").value("ok", false), true);
  const json again = next(*watcher, "{\"event\": \"registered\"");
  ASSERT_TRUE(again.is_object());
  EXPECT_EQ(again["service"], first["service"]);

  // A watcher process that is replaced outright.
  watcher.reset();
  auto replacement = start_watcher();
  EXPECT_EQ(next(*replacement, "{\"event\": \"registered\"")["service"], first["service"]);

  // Removal must unregister the item and release the name, so that asking the watcher for the old
  // name's properties gives an error.
  service_->remove_all();
  EXPECT_EQ(next(*replacement, "{\"event\": \"unregistered\"")["service"], first["service"]);
  EXPECT_EQ(ask(*replacement, "items")["items"], json::array());
  EXPECT_TRUE(ask(*replacement, "props " + first["service"].get<std::string>()).contains("error"));
}

TEST_F(TrayTest, UnusablePixelsGiveAnIconWithoutImage) {
  auto watcher = start_watcher();
  auto s = spec();
  // 100 bytes is not 32 × 32 × 4. The icon is still added, but its IconPixmap comes out empty.
  s.icon->pixels.resize(100);
  ASSERT_TRUE(service_->add_icon(std::move(s)).has_value());
  ASSERT_TRUE(next(*watcher, "{\"event\": \"registered\"").is_object());
  EXPECT_EQ(ask(*watcher, "props")["properties"]["IconPixmap"], json::array());
}

// ---- without a StatusNotifierWatcher: the XEmbed fallback ----

class TrayFallbackTest : public TrayTest {
 protected:
  // Doubles as the icon window's title, which is how xdotool finds that window in the tray.
  static constexpr const char* kTitle = "Brelmora tray test";

  void SetUp() override {
    TrayTest::SetUp();
    // The base SetUp may already have skipped; this return avoids touching the display in that
    // case.
    if (IsSkipped()) return;
    if (std::getenv("DISPLAY") == nullptr || !gtk_init_check(nullptr, nullptr)) {
      GTEST_SKIP() << "needs an X display: run inside scripts/with-test-env";
    }
  }

  shell::TrayIconSpec fallback_spec() {
    auto s = spec();
    s.tooltip = kTitle;  // also the title of the icon's window
    return s;
  }

  // An XEmbed-only tray, as older panels are; in a corner where no test window opens.
  std::unique_ptr<ChildProcess> start_xembed_tray() {
    // A standalone XEmbed tray, sized and placed by these flags.
    auto tray = std::make_unique<ChildProcess>(std::vector<std::string>{
        "/usr/bin/trayer", "--edge", "bottom", "--align", "left", "--widthtype", "request",
        "--height", "32", "--SetDockType", "false", "--expand", "false"});
    // Ready once its window is up (it takes the tray selection before).
    pump_until(
        [] {
          // xdotool exits, and run returns, once a window of class trayer exists; an empty output
          // means none exists yet.
          return !run({"/usr/bin/xdotool", "search", "--classname", "^trayer$"}).empty();
        },
        10s);
    return tray;
  }

  // Runs a command while our side of the display keeps being served; its stdout.
  static std::string run(const std::vector<std::string>& argv) {
    // The child's output is collected while the default main context keeps being served, so this
    // process keeps answering while the child works. The loop stops when the child has exited or
    // after 10 s, and remaining lines are then drained with 50 ms waits.
    ChildProcess child(argv);
    std::string out;
    std::optional<int> code;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!code && std::chrono::steady_clock::now() < deadline) {
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      if (auto line = child.read_line(5ms)) out += *line + "\n";
      code = child.wait(1ms);
    }
    while (auto line = child.read_line(50ms)) out += *line + "\n";
    return out;
  }

  // The icon's window in the tray, when one shows it. xdotool dies of an X error when a window
  // goes while it searches (the tray's own come and go), printing nothing: a window found is
  // taken at once, none found only when three searches agree.
  static std::string shown_icon() {
    for (int tries = 0; tries < 3; ++tries) {
      const std::string out = run({"/usr/bin/xdotool", "search", "--onlyvisible", "--name",
                                   std::string("^") + kTitle + "$"});
      // Only the first window id listed is kept.
      if (!out.empty()) return out.substr(0, out.find('\n'));
    }
    return {};
  }

  // Checks for the icon and waits 50 ms between checks, until the icon's visibility matches shown
  // or the limit passes. Each check may itself run xdotool up to three times.
  void wait_shown(bool shown, std::chrono::milliseconds limit = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (shown_icon().empty() == shown && std::chrono::steady_clock::now() < deadline) {
      pump_until([] { return false; }, 50ms);
    }
  }
};

TEST_F(TrayFallbackTest, XembedTrayShowsTheIconItsClicksAndItsMenu) {
  auto tray = start_xembed_tray();
  ASSERT_TRUE(service_->add_icon(fallback_spec()).has_value());
  // reachable turns true once the XEmbed tray has taken the icon.
  pump_until([&] { return service_->reachable(); }, 10s);
  ASSERT_TRUE(service_->reachable());
  wait_shown(true);
  const std::string icon = shown_icon();
  ASSERT_FALSE(icon.empty());

  using B = shell::MouseButton;
  using S = shell::ButtonState;
  const struct {
    const char* button;
    B expected;
  } clicks[] = {{"1", B::Left}, {"2", B::Middle}};
  for (const auto& c : clicks) {
    SCOPED_TRACE(c.button);
    icon_events_.clear();
    run({"/usr/bin/xdotool", "mousemove", "--window", icon, "4", "4", "click", c.button});
    pump_until([&] { return icon_events_.size() >= 2; });
    ASSERT_EQ(icon_events_.size(), 2u);
    EXPECT_EQ(icon_events_[0].button, c.expected);
    EXPECT_EQ(icon_events_[0].state, S::Pressed);
    EXPECT_EQ(icon_events_[1].button, c.expected);
    EXPECT_EQ(icon_events_[1].state, S::Released);
    // The event carries the icon's on-screen rectangle, which must not be empty.
    EXPECT_GT(icon_events_[0].rect.width, 0);
  }
  EXPECT_TRUE(menu_events_.empty()) << "no menu on the left or middle button";

  // The right button opens the menu; the keyboard then picks an entry (the separator is
  // skipped).
  for (const auto& [downs, id] :
       {std::pair{1, "show"}, std::pair{2, "test_notification"}, std::pair{3, "quit"}}) {
    // The keyboard walk skips the separator: one Down selects "show", two select
    // "test_notification", three select "quit".
    SCOPED_TRACE(id);
    menu_events_.clear();
    icon_events_.clear();
    // Button 3 is the right button. Only its press reaches the icon.
    run({"/usr/bin/xdotool", "mousemove", "--window", icon, "4", "4", "click", "3"});
    // The release goes to the menu, which holds the pointer by then.
    pump_until([&] { return !icon_events_.empty(); });
    ASSERT_FALSE(icon_events_.empty());
    EXPECT_EQ(icon_events_[0].button, B::Right);
    EXPECT_EQ(icon_events_[0].state, S::Pressed);
    // Away from the menu, so the pointer selects nothing.
    run({"/usr/bin/xdotool", "mousemove", "1500", "900"});
    // The 50 ms between keys gives the menu time to handle each one.
    std::vector<std::string> keys{"/usr/bin/xdotool", "key", "--delay", "50"};
    for (int i = 0; i < downs; ++i) keys.emplace_back("Down");
    keys.emplace_back("Return");
    run(keys);
    pump_until([&] { return !menu_events_.empty(); });
    EXPECT_EQ(menu_events_, std::vector<std::string>{id});
  }
}

TEST_F(TrayFallbackTest, LateWatcherTakesTheIconAndItsLossHandsItBack) {
  auto tray = start_xembed_tray();
  ASSERT_TRUE(service_->add_icon(fallback_spec()).has_value());
  wait_shown(true);
  ASSERT_FALSE(shown_icon().empty()) << "no watcher at start: the XEmbed tray shows the icon";

  // Registering with a watcher that has a host must make the XEmbed icon go away, so only one icon
  // shows.
  auto watcher = start_watcher();
  ASSERT_TRUE(next(*watcher, "{\"event\": \"registered\"").is_object());
  wait_shown(false);
  EXPECT_TRUE(shown_icon().empty()) << "one icon only, the item";
  EXPECT_TRUE(service_->reachable());

  // A panel that restarts at once keeps the item and never shows the fallback.
  EXPECT_EQ(ask(*watcher, "restart").value("ok", false), true);
  ASSERT_TRUE(next(*watcher, "{\"event\": \"registered\"").is_object());
  EXPECT_TRUE(shown_icon().empty());

  // A watcher that goes for good: the XEmbed tray gets the icon back after a short while.
  watcher.reset();
  // With the watcher gone, the icon returns to the XEmbed tray and the service stays reachable
  // throughout.
  wait_shown(true);
  EXPECT_FALSE(shown_icon().empty());
  EXPECT_TRUE(service_->reachable());

  // ... and a new one takes it again.
  auto replacement = start_watcher();
  ASSERT_TRUE(next(*replacement, "{\"event\": \"registered\"").is_object());
  wait_shown(false);
  EXPECT_TRUE(shown_icon().empty());
}

// A watcher with no host cannot show the item, so the XEmbed icon must stay until a host appears.
TEST_F(TrayFallbackTest, AWatcherWithoutAHostLeavesTheIconInTheXembedTray) {
  auto tray = start_xembed_tray();
  auto watcher = start_watcher(/*with_host=*/false);
  ASSERT_TRUE(service_->add_icon(fallback_spec()).has_value());
  ASSERT_TRUE(next(*watcher, "{\"event\": \"registered\"").is_object());
  wait_shown(true);
  EXPECT_FALSE(shown_icon().empty()) << "the watcher shows nothing: the XEmbed tray must";
  pump_until([&] { return service_->reachable(); }, 10s);
  EXPECT_TRUE(service_->reachable());

  // A host comes: the item is shown by it, and the XEmbed icon goes.
  EXPECT_EQ(ask(*watcher, "host").value("ok", false), true);
  wait_shown(false);
  EXPECT_TRUE(shown_icon().empty()) << "one icon only, the item";
  EXPECT_TRUE(service_->reachable());
}

TEST_F(TrayFallbackTest, AWatcherWithoutAHostAloneIsNoNotificationArea) {
  auto watcher = start_watcher(/*with_host=*/false);
  ASSERT_TRUE(service_->add_icon(fallback_spec()).has_value());
  ASSERT_TRUE(next(*watcher, "{\"event\": \"registered\"").is_object());
  // Waits out a fixed 1 s so the service has the watcher's answer about hosts before reachable is
  // checked.
  pump_until([] { return false; }, 1s);  // its answer about hosts is in by then
  EXPECT_FALSE(service_->reachable()) << "closing main would hide it with nothing to click";
  EXPECT_EQ(ask(*watcher, "host").value("ok", false), true);
  pump_until([&] { return service_->reachable(); });
  EXPECT_TRUE(service_->reachable());
}

// The message must appear once for the whole test: at the first moment no tray exists, and not
// again after a watcher comes and goes.
TEST_F(TrayFallbackTest, NoTrayOfEitherKindIsSaidOnceOnStderr) {
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(service_->add_icon(fallback_spec()).has_value());
  // Three seconds with neither kind of tray.
  pump_until([] { return false; }, 3s);
  EXPECT_FALSE(service_->reachable());
  // A watcher that comes and goes for good again.
  {
    auto watcher = start_watcher();
    ASSERT_TRUE(next(*watcher, "{\"event\": \"registered\"").is_object());
    pump_until([&] { return service_->reachable(); });  // once its host is known
    EXPECT_TRUE(service_->reachable());
  }
  // After the watcher is gone, the service waits six seconds so it can decide again that nothing
  // shows the icon.
  pump_until([] { return false; }, 6s);
  EXPECT_FALSE(service_->reachable());
  const std::string err = ::testing::internal::GetCapturedStderr();
  const std::string line =
      "no notification area: neither a StatusNotifierWatcher nor an XEmbed tray shows the tray "
      "icon; closing the main window minimises it\n";
  const auto first = err.find(line);
  EXPECT_NE(first, std::string::npos) << err;
  // Searching again from just past the first match finds any second copy of the line.
  EXPECT_EQ(err.find(line, first + 1), std::string::npos) << "said once: " << err;
}

}  // namespace
