#include "private_desktop.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

#include "gtk_test_support.hpp"

namespace gtk_test {
namespace {

pid_t spawn(std::vector<std::string> argv, int keep_fd = -1) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  const int null = open("/dev/null", O_RDWR);
  dup2(null, STDIN_FILENO);
  dup2(null, STDOUT_FILENO);
  dup2(null, STDERR_FILENO);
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
  if (display_.empty()) return;
  setenv("DISPLAY", display_.c_str(), 1);
  // A session bus of its own as well: on the suite's, other tests own tray names and come and
  // go, and xfwm4 waits on its settings daemon there.
  if (!start_bus()) return;
  if (manager == Manager::None) {
    ready_ = true;
    return;
  }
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
  manager_ = spawn(argv);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    if (run_command("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null").find("window id") !=
        std::string::npos)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

bool PrivateDesktop::replace_manager(Manager manager) {
  const pid_t old = manager_;
  if (!start_manager(manager, true)) return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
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
