#include "private_desktop.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "gtk_test_support.hpp"

// Last: Xlib's macros (None, Status, ...) would otherwise rewrite names in the headers above.
#include <X11/Xlib.h>
#undef None  // Manager::None

namespace gtk_test {
namespace {

// `error_fd`, when given, takes the program's stderr.
pid_t spawn(std::vector<std::string> argv, int keep_fd = -1, int error_fd = -1) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  const int null = open("/dev/null", O_RDWR);
  dup2(null, STDIN_FILENO);
  dup2(null, STDOUT_FILENO);
  dup2(error_fd >= 0 ? error_fd : null, STDERR_FILENO);
  for (int fd = 3; fd < 1024; ++fd)
    if (fd != keep_fd) close(fd);
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  execvp(args[0], args.data());
  _exit(127);
}

// xfwm4 can sit on a SIGTERM for good (seen waiting on its settings daemon): kill it after a while.
void end(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (waitpid(pid, nullptr, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// Each wait ends on its event; the ceilings are for a machine that is busy with other work.
constexpr auto kManagerCeiling = std::chrono::seconds(60);

// openbox announces itself seconds before its start-up ends on a busy machine, and never
// manages a window whose map was asked in between. A window of our own, asked to map again
// while it is not shown, tells when the manager takes windows.
bool manages_windows(const std::string& display) {
  Display* dpy = XOpenDisplay(display.c_str());
  if (dpy == nullptr) return false;
  const Window probe = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 200, 100, 0, 0, 0);
  XStoreName(dpy, probe, "desktop probe");
  const auto deadline = std::chrono::steady_clock::now() + kManagerCeiling;
  auto asked = std::chrono::steady_clock::time_point{};
  bool shown = false;
  while (!shown && std::chrono::steady_clock::now() < deadline) {
    if (std::chrono::steady_clock::now() - asked >= std::chrono::seconds(2)) {
      XMapWindow(dpy, probe);
      XFlush(dpy);
      asked = std::chrono::steady_clock::now();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    XWindowAttributes attributes{};
    shown =
        XGetWindowAttributes(dpy, probe, &attributes) != 0 && attributes.map_state == IsViewable;
  }
  XDestroyWindow(dpy, probe);
  XCloseDisplay(dpy);
  return shown;
}

// The pid an X server wrote into its display's lock file.
pid_t lock_holder(const std::string& lock) {
  std::ifstream in(lock);
  long pid = 0;
  return in >> pid ? static_cast<pid_t>(pid) : -1;
}

}  // namespace

PrivateDesktop::PrivateDesktop(Manager manager) {
  // A number of its own: Xvfb's own choice (-displayfd) races with other tests starting theirs.
  for (int tries = 0; tries < 50 && display_.empty(); ++tries) {
    const int n = 300 + (getpid() * 7 + tries) % 600;
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
    const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
    if (access(socket.c_str(), F_OK) == 0 || access(lock.c_str(), F_OK) == 0) continue;
    xvfb_ =
        spawn({"Xvfb", ":" + std::to_string(n), "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool up = false;
    bool gone = false;
    while (std::chrono::steady_clock::now() < deadline) {
      if (waitpid(xvfb_, nullptr, WNOHANG) == xvfb_) {  // another took the number
        gone = true;
        break;
      }
      // The socket alone may be another test's server that won the same number.
      if (access(socket.c_str(), F_OK) == 0 && lock_holder(lock) == xvfb_) {
        up = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (up) {
      display_ = ":" + std::to_string(n);
    } else {
      if (!gone) end(xvfb_);
      xvfb_ = -1;
    }
  }
  if (display_.empty()) {
    why_ = "no X server of its own started";
    return;
  }
  setenv("DISPLAY", display_.c_str(), 1);
  // A session bus of its own as well: on the suite's, other tests own tray names and come and
  // go, and xfwm4 waits on its settings daemon there.
  if (!start_bus()) {
    why_ = "no session bus of its own started";
    return;
  }
  if (manager == Manager::None) {
    ready_ = true;
    return;
  }
  // On a busy machine openbox now and then ends with 1 at once, saying nothing, before it has
  // announced itself; started again on the same display it comes up.
  for (int tries = 0; tries < 3 && !ready_ && (tries == 0 || manager_ < 0); ++tries)
    ready_ = start_manager(manager, false);
}

bool PrivateDesktop::start_bus() {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return false;
  bus_ = spawn(
      {"dbus-daemon", "--session", "--nofork", "--print-address=" + std::to_string(pipe_fds[1])},
      pipe_fds[1]);
  close(pipe_fds[1]);
  std::string address;
  char c = 0;
  while (read(pipe_fds[0], &c, 1) == 1 && c != '\n') address += c;
  close(pipe_fds[0]);
  if (address.empty()) return false;
  setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  return true;
}

bool PrivateDesktop::start_manager(Manager manager, bool replace) {
  std::vector<std::string> argv =
      manager == Manager::Openbox
          ? std::vector<std::string>{"openbox", "--sm-disable"}
          : std::vector<std::string>{"xfwm4", "--compositor=on", "--sm-client-disable"};
  if (replace) argv.emplace_back("--replace");
  // Its stderr, to say why it ended if it does.
  char log[] = "/tmp/brelmora-wm-XXXXXX";
  const int log_fd = mkstemp(log);
  if (log_fd >= 0) unlink(log);
  manager_ = spawn(argv, -1, log_fd);
  const auto told = [&] {
    std::string text(2048, '\0');
    const ssize_t n = log_fd >= 0 ? pread(log_fd, text.data(), text.size(), 0) : -1;
    text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    if (log_fd >= 0) close(log_fd);
    return text;
  };
  const auto deadline = std::chrono::steady_clock::now() + kManagerCeiling;
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (waitpid(manager_, &status, WNOHANG) == manager_) {  // it ended: no use waiting
      manager_ = -1;
      why_ = argv[0] + " ended with status " + std::to_string(status) + ": " + told();
      return false;
    }
    if (run_command("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null").find("window id") !=
        std::string::npos) {
      if (manages_windows(display_)) {
        told();
        return true;
      }
      why_ = argv[0] + " showed no window within 60 s: " + told();
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  why_ = argv[0] + " did not announce itself within 60 s: " + told();
  return false;
}

bool PrivateDesktop::replace_manager(Manager manager) {
  const pid_t old = manager_;
  if (!start_manager(manager, true)) return false;
  const auto deadline = std::chrono::steady_clock::now() + kManagerCeiling;
  while (std::chrono::steady_clock::now() < deadline) {
    if (waitpid(old, nullptr, WNOHANG) == old) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

PrivateDesktop::~PrivateDesktop() {
  end(manager_);
  end(bus_);
  end(xvfb_);
}

}  // namespace gtk_test
