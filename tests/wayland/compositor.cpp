/*
 * Starts a headless sway or mutter with XWayland for one test, each with its own session bus and
 * temporary folder, and reads back the display names the compositor picked. start checks the
 * binaries, makes the folder, then runs start_bus and one of start_sway or start_mutter; the bus
 * comes first because both hand its address to the compositor. Sway reports DISPLAY,
 * WAYLAND_DISPLAY and SWAYSOCK through a file written by its config's exec line, while mutter's
 * names are parsed from its log. The destructor releases the compositor, then the bus, then
 * removes the folder.
 */
#include "compositor.hpp"

#include <grp.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

namespace wayland_test {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using brelmora_test::ChildProcess;
using brelmora_test::SpawnOptions;

namespace {

constexpr const char* kUser = "brelmora-compositor";
constexpr auto kStartCeiling = 30s;

// Polls every 50 ms until ready holds or the ceiling passes, then asks once more so a condition
// met during the last sleep still counts.
bool wait_for(const std::function<bool()>& ready, std::chrono::milliseconds ceiling) {
  const auto deadline = std::chrono::steady_clock::now() + ceiling;
  while (std::chrono::steady_clock::now() < deadline) {
    if (ready()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return ready();
}

// Gives an empty string when the file cannot be opened, such as a log not yet written.
std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The unprivileged user sway runs as under root; made once, kept for later runs.
std::optional<std::pair<uid_t, gid_t>> compositor_user(std::string& why_not) {
  // Two passes of lookup then useradd; useradd's result is ignored because only a later lookup
  // decides, so after two failed lookups the reason is set.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (const passwd* user = ::getpwnam(kUser)) return std::pair{user->pw_uid, user->pw_gid};
    // Two tests making it at once: the second useradd fails, and the user is there.
    (void)run_output({"/usr/sbin/useradd", "--system", "--no-create-home", "--shell",
                      "/usr/sbin/nologin", kUser});
  }
  why_not = std::string("the user ") + kUser + " could not be made";
  return std::nullopt;
}

}  // namespace

std::optional<std::string> run_output(const std::vector<std::string>& argv,
                                      const SpawnOptions& options) {
  // Reads standard output line by line, up to 20 s per line, until it ends, then waits up to 20 s
  // for the exit; a failed start, a timeout or a nonzero code all give none.
  ChildProcess child(argv, options);
  if (!child.started()) return std::nullopt;
  std::string out;
  while (auto line = child.read_line(20s)) out += *line + "\n";
  const auto code = child.wait(20s);
  if (!code || *code != 0) return std::nullopt;
  return out;
}

std::unique_ptr<Compositor> Compositor::start(Kind kind, std::string& why_not) {
  // Any kind other than Sway means mutter.
  const char* binary = kind == Kind::Sway ? "/usr/bin/sway" : "/usr/bin/mutter";
  if (::access(binary, X_OK) != 0 || ::access("/usr/bin/Xwayland", X_OK) != 0) {
    why_not = std::string(binary) + " or Xwayland is not installed";
    return nullptr;
  }
  // X servers want this folder to be root's and sticky; a compositor run as another user
  // would make it its own.
  if (::getuid() == 0 && !fs::exists("/tmp/.X11-unix")) {
    ::mkdir("/tmp/.X11-unix", 01777);
    ::chmod("/tmp/.X11-unix", 01777);
  }
  // Built with new because the constructor is private and make_unique could not reach it.
  std::unique_ptr<Compositor> c(new Compositor());
  // mkdtemp fills in the XXXXXX in place, so pattern then holds the path of the folder it made.
  char pattern[] = "/tmp/brelmora-wl.XXXXXX";
  if (::mkdtemp(pattern) == nullptr) {
    why_not = "no temporary folder";
    return nullptr;
  }
  c->folder_ = pattern;
  ::chmod(c->folder_.c_str(), 0755);  // sway's user reads its configuration here
  // Returning here destroys c, whose destructor removes the folder just made.
  if (!c->start_bus(why_not)) return nullptr;
  const bool started = kind == Kind::Sway ? c->start_sway(why_not) : c->start_mutter(why_not);
  if (!started) return nullptr;
  return c;
}

// The children are released before the folder they work in is removed; the error_code keeps
// remove_all from throwing out of the destructor.
Compositor::~Compositor() {
  process_.reset();
  bus_process_.reset();
  std::error_code ignored;
  if (!folder_.empty()) fs::remove_all(folder_, ignored);
}

bool Compositor::start_bus(std::string& why_not) {
  // With --print-address=1 the bus address is the first line on its standard output; none within
  // 10 s, or an empty line, means no bus.
  bus_process_ = std::make_unique<ChildProcess>(std::vector<std::string>{
      "/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address=1"});
  auto address = bus_process_->read_line(10s);
  if (!address || address->empty()) {
    why_not = "no session bus";
    return false;
  }
  bus_address_ = *address;
  return true;
}

bool Compositor::start_sway(std::string& why_not) {
  const std::string run = folder_ + "/run";
  fs::create_directories(run);
  ::chmod(run.c_str(), 0700);
  std::vector<std::string> argv;
  // Under root the command starts with setpriv as the made user, so that user must own the runtime
  // folder first.
  if (::getuid() == 0) {
    auto user = compositor_user(why_not);
    if (!user) return false;
    if (::chown(run.c_str(), user->first, user->second) != 0) {
      why_not = "the runtime folder could not be handed to " + std::string(kUser);
      return false;
    }
    // setpriv execs in place, so ending it ends sway.
    argv = {"/usr/bin/setpriv", "--reuid=" + std::to_string(user->first),
            "--regid=" + std::to_string(user->second), "--clear-groups", "--"};
  }
  const std::string config = folder_ + "/config";
  const std::string env_file = run + "/session";
  {
    std::ofstream out(config);
    // No borders, no bar: the usable area is the whole output. The observer window is
    // fullscreen and focused. exec runs with sway's DISPLAY, WAYLAND_DISPLAY and SWAYSOCK.
    out << "output HEADLESS-1 resolution 1920x1080\n"
           "default_border none\n"
           "default_floating_border none\n"
           "xwayland enable\n"
           "for_window [title=\"brelmora-observer\"] fullscreen enable\n"
           "exec /bin/sh -c 'echo \"$DISPLAY $WAYLAND_DISPLAY $SWAYSOCK\" > "
        << env_file << ".part && mv " << env_file << ".part " << env_file << "'\n";
  }
  ::chmod(config.c_str(), 0644);
  // env -i gives sway an empty environment plus only these variables and the three pushed below.
  for (const char* part : {"/usr/bin/env", "-i", "PATH=/usr/bin:/bin", "WLR_BACKENDS=headless",
                           "WLR_RENDERER=pixman", "WLR_LIBINPUT_NO_DEVICES=1"}) {
    argv.emplace_back(part);
  }
  argv.push_back("XDG_RUNTIME_DIR=" + run);
  argv.push_back("HOME=" + folder_);
  argv.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus_address_);
  // Its output goes to a file: a pipe nobody reads would stop it once full.
  const std::string log_file = run + "/sway.log";  // sway's user writes there
  // The config and log paths arrive as $0 and $1, so the script never quotes or splices them.
  argv.insert(argv.end(), {"/bin/sh", "-c", "exec sway -c \"$0\" >\"$1\" 2>&1", config, log_file});
  process_ = std::make_unique<ChildProcess>(argv);
  // The exec line writes to a .part file and renames it, so once the session file exists its
  // contents are complete.
  if (!wait_for([&] { return fs::exists(env_file); }, kStartCeiling)) {
    why_not = "sway did not start: " + read_file(log_file).substr(0, 2000);
    return false;
  }
  std::istringstream session(read_file(env_file));
  std::string wayland;
  // Three whitespace-separated fields; with no XWayland, DISPLAY is empty and the line is "
  // wayland-1 /path", so every field shifts left and swaysock_ stays empty, which the check below
  // catches.
  session >> x_display_ >> wayland >> swaysock_;
  // A relative name such as wayland-1 becomes run + "/wayland-1".
  wayland_display_ = wayland.starts_with("/") ? wayland : run + "/" + wayland;
  if (x_display_.empty() || swaysock_.empty()) {
    why_not = "sway started without XWayland or its socket";
    return false;
  }
  return true;
}

bool Compositor::start_mutter(std::string& why_not) {
  const std::string run = folder_ + "/run";
  fs::create_directories(run);
  ::chmod(run.c_str(), 0700);
  SpawnOptions options;
  options.env = {{"XDG_RUNTIME_DIR", run},
                 {"HOME", folder_},
                 {"DBUS_SESSION_BUS_ADDRESS", bus_address_},
                 {"WAYLAND_DISPLAY", std::nullopt},
                 {"DISPLAY", std::nullopt},
                 {"GDK_BACKEND", std::nullopt}};
  // Its output goes to a file: a pipe nobody reads would stop it once full.
  const std::string log_file = folder_ + "/mutter.log";
  process_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{
          "/bin/sh", "-c",
          "exec mutter --headless --wayland --virtual-monitor 1920x1080 >\"$0\" 2>&1", log_file},
      options);
  std::string log;
  // Copies the text between marker and the next end character into `into`, leaving it unchanged
  // when either is missing; "Using public X11 display :0, ..." gives ":0".
  const auto found = [&](std::string_view marker, char end, std::string& into) {
    const auto at = log.find(marker);
    if (at == std::string::npos) return;
    const auto start = at + marker.size();
    if (const auto stop = log.find(end, start); stop != std::string::npos)
      into = log.substr(start, stop - start);
  };
  std::string wayland_name;
  // The result is ignored; the check after it decides, using the values found on the last poll.
  wait_for(
      [&] {
        log = read_file(log_file);
        // "Using public X11 display :0, (using :1 for managed services)"
        found("Using public X11 display ", ',', x_display_);
        found("Using Wayland display name '", '\'', wayland_name);
        return !x_display_.empty() && !wayland_name.empty();
      },
      kStartCeiling);
  if (x_display_.empty() || wayland_name.empty()) {
    why_not = "mutter did not start with XWayland: " + log.substr(0, 2000);
    return false;
  }
  // mutter logs a bare name, so it is joined to the runtime folder to give an absolute path.
  wayland_display_ = run + "/" + wayland_name;
  // The Xwayland auth file mutter leaves in the runtime folder becomes xauthority_; with none it
  // stays empty, and with several the last one iterated wins.
  for (const auto& entry : fs::directory_iterator(run)) {
    if (entry.path().filename().string().starts_with(".mutter-Xwaylandauth"))
      xauthority_ = entry.path();
  }
  return true;
}

}  // namespace wayland_test
