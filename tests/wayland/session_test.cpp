// The program in real Wayland sessions: sway (layer shell) and mutter (none, XWayland), each
// headless with a bus of its own. What is checked comes from the compositor and the X display,
// not from the program: sway's tree, grim's screenshots, the X window's geometry and class.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <thread>

#include "child_process.hpp"
#include "compositor.hpp"
#include "shell/assets/png_decode.hpp"

namespace wayland_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using brelmora_test::ChildProcess;
using brelmora_test::SpawnOptions;
using brelmora_test::TempDir;
using Json = nlohmann::json;

constexpr const char* kPromptReady = "[Brelmora] ✅ Fenêtre prompt créée et positionnée";
constexpr const char* kPromptTitle = "Brelmora - Pause bien-être";
// Where the prompt belongs on a 1920 x 1080 output: 20 from the right, 80 above the bottom.
constexpr int kLeft = 1480, kTop = 480, kRight = 1900, kBottom = 1000;

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The desktop entry as cmake --install writes it: its file name and StartupWMClass.
struct InstalledEntry {
  std::string id;
  std::string wm_class;
};

const InstalledEntry& installed_entry() {
  static const InstalledEntry entry = [] {
    InstalledEntry found;
    TempDir prefix;
    if (!run_output({"/usr/bin/cmake", "--install", BRELMORA_BUILD_DIR, "--prefix", prefix.path()}))
      return found;
    for (const auto& file : fs::directory_iterator(prefix.path() + "/share/applications")) {
      found.id = file.path().stem();
      std::istringstream lines(read_file(file.path()));
      for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("StartupWMClass=")) found.wm_class = line.substr(15);
      }
    }
    return found;
  }();
  return entry;
}

// The real program on the compositor's displays, as a desktop session starts it: none of the
// test environment's GDK_BACKEND, a profile and runtime folder of its own.
class Program {
 public:
  Program(const Compositor& compositor, std::map<std::string, std::optional<std::string>> extra)
      : home_(), errors_(home_.path() + "/stderr") {
    const std::string run = home_.path() + "/run";
    fs::create_directories(run);
    ::chmod(run.c_str(), 0700);
    options_.env = {{"HOME", home_.path()},
                    {"XDG_DATA_HOME", home_.path() + "/data"},
                    {"XDG_CONFIG_HOME", home_.path() + "/config"},
                    {"XDG_CACHE_HOME", home_.path() + "/cache"},
                    {"XDG_RUNTIME_DIR", run},
                    {"WAYLAND_DISPLAY", compositor.wayland_display()},
                    {"DISPLAY", compositor.x_display()},
                    {"DBUS_SESSION_BUS_ADDRESS", compositor.bus()},
                    {"GDK_BACKEND", std::nullopt},
                    {"SWAYSOCK", std::nullopt},
                    {"NO_AT_BRIDGE", "1"}};
    options_.env["XAUTHORITY"] = compositor.xauthority().empty()
                                     ? std::nullopt
                                     : std::optional<std::string>(compositor.xauthority());
    for (auto& [name, value] : extra) options_.env[name] = value;
    process_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"/bin/sh", "-c", "exec \"$0\" 2>\"$1\"", BRELMORA_EXE, errors_},
        options_);
  }

  const SpawnOptions& options() const { return options_; }

  // The running instance takes hand-overs: its socket is there.
  bool wait_until_running(std::chrono::milliseconds ceiling = 60s) const {
    const auto deadline = std::chrono::steady_clock::now() + ceiling;
    while (std::chrono::steady_clock::now() < deadline) {
      std::error_code error;
      for (auto it = fs::recursive_directory_iterator(runtime_dir(), error);
           !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (it->path().filename().string().ends_with("-sic")) return true;
      }
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }
  const std::string& runtime_dir() const { return *options_.env.at("XDG_RUNTIME_DIR"); }

  // Reads the log until a line starts with `prefix`; every line read is kept.
  bool wait_for(const std::string& prefix, std::chrono::milliseconds ceiling = 60s) {
    const auto deadline = std::chrono::steady_clock::now() + ceiling;
    while (std::chrono::steady_clock::now() < deadline) {
      auto line = process_->read_line(1s);
      if (!line) continue;
      log_ += *line + "\n";
      if (line->starts_with(prefix)) return true;
    }
    return false;
  }
  const std::string& log() const { return log_; }
  std::string errors() const { return read_file(errors_); }

  // A later start with these arguments; its exit code.
  std::optional<int> start_again(const std::vector<std::string>& args) {
    if (!wait_until_running()) return std::nullopt;
    std::vector<std::string> argv{BRELMORA_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    ChildProcess again(argv, options_);
    while (again.read_line(30s)) {
    }
    return again.wait(30s);
  }
  std::optional<int> wait_exit() {
    while (process_->read_line(30s)) {
    }
    return process_->wait(30s);
  }

 private:
  TempDir home_;
  std::string errors_;
  SpawnOptions options_;
  std::unique_ptr<ChildProcess> process_;
  std::string log_;
};

void expect_no_criticals(const std::string& errors) {
  EXPECT_EQ(errors.find("CRITICAL"), std::string::npos) << errors;
  EXPECT_EQ(errors.find("Gtk-WARNING"), std::string::npos) << errors;
}

// The desktop entry's "Quitter" with nothing running: nothing starts, no display is needed.
TEST(LauncherQuit, WithNothingRunningEndsAtOnce) {
  TempDir home;
  const std::string run = home.path() + "/run";
  fs::create_directories(run);
  ::chmod(run.c_str(), 0700);
  SpawnOptions options;
  options.env = {{"HOME", home.path()},           {"XDG_RUNTIME_DIR", run},
                 {"XDG_DATA_HOME", std::nullopt}, {"XDG_CACHE_HOME", std::nullopt},
                 {"DISPLAY", std::nullopt},       {"WAYLAND_DISPLAY", std::nullopt}};
  ChildProcess start({BRELMORA_EXE, "--action=quit"}, options);
  EXPECT_EQ(start.read_line(30s), "[Brelmora] 🚀 Action du lanceur: quit, aucune instance en cours");
  EXPECT_EQ(start.wait(30s), 0);
  EXPECT_FALSE(fs::exists(home.path() + "/.local/share/com.dromvale.brelmora"));
}

// ---- sway: layer shell ----

struct Box {
  int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
  bool operator==(const Box&) const = default;
};

bool is_observer(const std::uint8_t* p) {  // the observer's magenta
  return p[0] > 245 && p[1] < 10 && p[2] > 245;
}

// What is drawn over the fullscreen observer.
std::optional<Box> drawn_over_observer(const shell::RgbaImage& image) {
  std::optional<Box> box;
  for (std::uint32_t y = 0; y < image.height; ++y) {
    for (std::uint32_t x = 0; x < image.width; ++x) {
      if (is_observer(&image.pixels[(y * image.width + x) * 4])) continue;
      const int ix = static_cast<int>(x), iy = static_cast<int>(y);
      if (!box) box = Box{ix, iy, ix + 1, iy + 1};
      box->left = std::min(box->left, ix);
      box->top = std::min(box->top, iy);
      box->right = std::max(box->right, ix + 1);
      box->bottom = std::max(box->bottom, iy + 1);
    }
  }
  return box;
}

class SwaySession : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why_not;
    sway_ = Compositor::start(Compositor::Kind::Sway, why_not);
    if (!sway_) GTEST_SKIP() << "sway cannot start here: " << why_not;
  }

  std::optional<Json> tree() const {
    auto out = run_output({"/usr/bin/swaymsg", "-s", sway_->swaysock(), "-r", "-t", "get_tree"});
    if (!out) return std::nullopt;
    return Json::parse(*out, nullptr, false);
  }
  // The app_ids of the windows sway shows, focused ones marked with a "*".
  std::vector<std::string> windows() const {
    std::vector<std::string> found;
    const auto t = tree();
    if (!t || t->is_discarded()) return found;
    std::function<void(const Json&)> walk = [&](const Json& node) {
      if (node.contains("app_id") && node["app_id"].is_string())
        found.push_back(node["app_id"].get<std::string>() +
                        (node.value("focused", false) ? "*" : ""));
      for (const char* key : {"nodes", "floating_nodes"}) {
        if (node.contains(key))
          for (const auto& child : node[key]) walk(child);
      }
    };
    walk(*t);
    return found;
  }
  std::optional<shell::RgbaImage> screenshot() const {
    const std::string file = sway_->folder() + "/shot.png";
    SpawnOptions options;
    options.env = {{"WAYLAND_DISPLAY", sway_->wayland_display()}};
    if (!run_output({"/usr/bin/grim", file}, options)) return std::nullopt;
    const std::string bytes = read_file(file);
    auto image = shell::decode_png_rgba(
        {reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()});
    if (!image) return std::nullopt;
    return std::move(*image);
  }

  std::unique_ptr<Compositor> sway_;
};

TEST_F(SwaySession, PromptIsAnOverlayAtItsPlaceAboveTheFocusedWindowAndLeavesItTheKeys) {
  Program program(*sway_, {});
  // The main window, known by the installed entry's name.
  const auto id = installed_entry().id;
  ASSERT_EQ(id, "com.dromvale.brelmora");
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (std::ranges::count(windows(), id) + std::ranges::count(windows(), id + "*") == 0 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(200ms);
  }
  ASSERT_FALSE(windows().empty()) << "the main window never showed; stderr: " << program.errors();

  // A fullscreen window the user works in, focused.
  SpawnOptions observer_env;
  observer_env.env = {{"WAYLAND_DISPLAY", sway_->wayland_display()},
                      {"XDG_RUNTIME_DIR", program.runtime_dir()},
                      {"GDK_BACKEND", "wayland"},
                      {"DISPLAY", std::nullopt},
                      {"NO_AT_BRIDGE", "1"},
                      {"DBUS_SESSION_BUS_ADDRESS", sway_->bus()}};
  ChildProcess observer({"/usr/bin/python3", BRELMORA_OBSERVER, "brelmora-observer"}, observer_env);
  ASSERT_TRUE(observer.wait_for_line("mapped", 30s));
  for (auto until = std::chrono::steady_clock::now() + 10s;
       std::ranges::count(windows(), "observer.py*") == 0 &&
       std::chrono::steady_clock::now() < until;)
    std::this_thread::sleep_for(100ms);

  // "Tester Prompt" from the desktop entry's action.
  EXPECT_EQ(program.start_again({"--action=test_notification"}), 0);
  ASSERT_TRUE(program.wait_for(kPromptReady)) << program.log() << program.errors();
  EXPECT_NE(program.log().find(
                "[Brelmora] Ancrage fenêtre: en bas à droite, marges (20, 80) avec dock_height=60"),
            std::string::npos)
      << program.log();

  // Drawn once two screenshots in a row agree.
  std::optional<Box> card;
  std::optional<Box> previous;
  std::optional<shell::RgbaImage> shot;
  for (auto until = std::chrono::steady_clock::now() + 30s;
       std::chrono::steady_clock::now() < until;) {
    shot = screenshot();
    ASSERT_TRUE(shot) << "grim took no screenshot";
    card = drawn_over_observer(*shot);
    if (card && previous && *card == *previous && card->right - card->left > 300) break;
    previous = card;
    std::this_thread::sleep_for(300ms);
  }
  ASSERT_TRUE(card) << "nothing drawn over the focused window";
  SCOPED_TRACE("card at " + std::to_string(card->left) + "," + std::to_string(card->top) + " to " +
               std::to_string(card->right) + "," + std::to_string(card->bottom));
  // Above the fullscreen window, inside the 420 x 520 window at (1480, 480) and nowhere else.
  EXPECT_GE(card->left, kLeft);
  EXPECT_GE(card->top, kTop);
  EXPECT_LE(card->right, kRight);
  EXPECT_LE(card->bottom, kBottom);
  EXPECT_GT(card->right - card->left, 300);
  EXPECT_GT(card->bottom - card->top, 300);
  // A clean margin: the window's transparent edge and the card's rounded corners show the
  // window below, not black.
  EXPECT_GT(card->left, kLeft);
  EXPECT_LT(card->right, kRight);
  const auto at = [&](int x, int y) { return &shot->pixels[(y * shot->width + x) * 4]; };
  EXPECT_TRUE(is_observer(at(card->left, card->top)));
  EXPECT_TRUE(is_observer(at(card->right - 1, card->bottom - 1)));
  EXPECT_TRUE(is_observer(at(kLeft, kTop)));
  // Sway's tree holds the normal windows only: the prompt is no window there.
  EXPECT_EQ(std::ranges::count(windows(), "observer.py*"), 1)
      << ::testing::PrintToString(windows());

  // The keys stay in the window the user works in (the seat has a keyboard only while wtype
  // types).
  SpawnOptions keys;
  keys.env = {{"WAYLAND_DISPLAY", sway_->wayland_display()}};
  ASSERT_TRUE(run_output({"/usr/bin/wtype", "-s", "1500", "q"}, keys));
  EXPECT_TRUE(observer.wait_for_line("key q", 10s));

  // A click on the card gives it the keyboard (Tab then works in it); a click on the other
  // window takes the keyboard back.
  ChildProcess mouse({BRELMORA_CLICK, "1920", "1080"}, keys);
  const auto click = [&](int x, int y) {
    mouse.write_line(std::to_string(x) + " " + std::to_string(y));
    return mouse.wait_for_line("clicked", 10s).has_value();
  };
  ASSERT_TRUE(click(card->left + 150, card->top + 25));
  ASSERT_TRUE(run_output({"/usr/bin/wtype", "-s", "1500", "w"}, keys));
  EXPECT_FALSE(observer.wait_for_line("key w", 2s)) << "the clicked prompt did not take the keys";
  ASSERT_TRUE(click(200, 200));
  ASSERT_TRUE(run_output({"/usr/bin/wtype", "-s", "1500", "e"}, keys));
  EXPECT_TRUE(observer.wait_for_line("key e", 10s)) << "the prompt kept the keys";

  // "Quitter" from the desktop entry's action ends it with 0.
  EXPECT_EQ(program.start_again({"--action=quit"}), 0);
  EXPECT_EQ(program.wait_exit(), 0);
  expect_no_criticals(program.errors());
  EXPECT_EQ(program.errors().find("cannot be placed"), std::string::npos) << program.errors();
}

// ---- mutter: no layer shell ----

class MutterSession : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why_not;
    mutter_ = Compositor::start(Compositor::Kind::Mutter, why_not);
    if (!mutter_) GTEST_SKIP() << "mutter cannot start here: " << why_not;
  }
  std::optional<std::string> x(const std::vector<std::string>& argv) const {
    SpawnOptions options;
    options.env = {{"DISPLAY", mutter_->x_display()}, {"XAUTHORITY", mutter_->xauthority()}};
    return run_output(argv, options);
  }
  std::unique_ptr<Compositor> mutter_;
};

TEST_F(MutterSession, WithoutLayerShellTheProgramIsOnXWaylandAndThePromptAtItsPlace) {
  Program program(*mutter_, {});
  EXPECT_EQ(program.start_again({"--action=test_notification"}), 0) << program.errors();
  ASSERT_TRUE(program.wait_for(kPromptReady)) << program.log() << program.errors();
  EXPECT_NE(
      program.log().find("[Brelmora] Positionnement fenêtre: (1480, 480) avec dock_height=60"),
      std::string::npos)
      << program.log();

  // On the X display: placed, kept above, with the class the installed entry names.
  std::string id;
  std::string geometry;
  for (auto until = std::chrono::steady_clock::now() + 30s;
       std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(200ms)) {
    auto found = x({"/usr/bin/xdotool", "search", "--onlyvisible", "--name", kPromptTitle});
    if (!found || found->empty()) continue;
    id = found->substr(0, found->find('\n'));
    auto info = x({"/usr/bin/xwininfo", "-id", id});
    if (!info) continue;
    std::smatch m;
    std::regex pattern(
        "Absolute upper-left X: +(-?[0-9]+)\\s+Absolute upper-left Y: +(-?[0-9]+)[\\s\\S]*"
        "Width: ([0-9]+)\\s+Height: ([0-9]+)");
    if (!std::regex_search(*info, m, pattern)) continue;
    geometry = m[1].str() + "," + m[2].str() + " " + m[3].str() + "x" + m[4].str();
    if (geometry == "1480,480 420x520") break;
  }
  EXPECT_EQ(geometry, "1480,480 420x520");
  ASSERT_FALSE(id.empty());
  const auto state = x({"/usr/bin/xprop", "-id", id, "_NET_WM_STATE"});
  EXPECT_TRUE(state && state->find("_NET_WM_STATE_ABOVE") != std::string::npos)
      << state.value_or("(no xprop)");
  const auto wm_class = x({"/usr/bin/xprop", "-id", id, "WM_CLASS"});
  ASSERT_FALSE(installed_entry().wm_class.empty());
  EXPECT_TRUE(wm_class &&
              wm_class->find(", \"" + installed_entry().wm_class + "\"") != std::string::npos)
      << wm_class.value_or("(no xprop)");

  EXPECT_EQ(program.start_again({"--action=quit"}), 0);
  EXPECT_EQ(program.wait_exit(), 0);
  expect_no_criticals(program.errors());
}

TEST_F(MutterSession, AGdkBackendTheUserSetStaysAndTheLimitIsSaidOnce) {
  Program program(*mutter_, {{"GDK_BACKEND", "wayland"}});
  EXPECT_EQ(program.start_again({"--action=test_notification"}), 0);
  ASSERT_TRUE(program.wait_for(kPromptReady)) << program.log() << program.errors();
  EXPECT_NE(program.log().find("[Brelmora] Positionnement fenêtre impossible sur cet affichage: "
                               "(1480, 480) non appliqué"),
            std::string::npos)
      << program.log();
  // Nothing of it on the X display.
  EXPECT_EQ(x({"/usr/bin/xdotool", "search", "--name", kPromptTitle}).value_or(""), "");
  EXPECT_EQ(program.start_again({"--action=quit"}), 0);
  EXPECT_EQ(program.wait_exit(), 0);
  const std::string errors = program.errors();
  const std::string said = "the prompt window cannot be placed";
  const auto first = errors.find(said);
  EXPECT_NE(first, std::string::npos) << errors;
  EXPECT_EQ(errors.find(said, first + 1), std::string::npos) << errors;
  expect_no_criticals(errors);
}

}  // namespace
}  // namespace wayland_test
