// The supervising parent: it starts the program in a child, and starts a child that died from a
// fault again, less and less often.
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "shell/core/line_write.hpp"
#include "shell/core/supervisor.hpp"
#include "shell/gtk/crash_backoff.hpp"
#include "shell/gtk/single_instance_lock.hpp"

namespace shell {
namespace {

// Set for the child only: "<parent pid>:<descriptor of the lock held for it, or -1>".
constexpr char kChildVariable[] = "BRELMORA_SUPERVISED_CHILD";

// Passed on to the child; a child that ends from one of them was ended on purpose.
constexpr int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};

bool is_ending_signal(int signal) {
  for (int s : kEndingSignals)
    if (s == signal) return true;
  return false;
}

std::string signal_text(int signal) {
  const char* name = ::strsignal(signal);
  return std::to_string(signal) + " (" + (name != nullptr ? name : "unknown") + ")";
}

// Ends this process the way the child ended, so that whoever started us sees the same status.
[[noreturn]] void end_by_signal(int signal) {
  ::signal(signal, SIG_DFL);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, signal);
  ::raise(signal);
  sigprocmask(SIG_UNBLOCK, &one, nullptr);
  _exit(128 + signal);
}

// Holds the lock in this process when it can, so that it stays held between two children.
int take_lock(const std::string& identifier) {
  auto path = gtk::single_instance_lock_path(identifier);
  if (!path) return -1;
  std::string why;
  const int fd = gtk::open_single_instance_lock(*path, why);
  if (fd < 0) return -1;
  if (gtk::try_single_instance_lock(fd)) return fd;
  ::close(fd);  // another instance runs: the child hands over to it
  return -1;
}

// Waits for the child to end, passing ending signals on; its wait status.
int wait_for(pid_t child, const sigset_t& watched, int& passed_on) {
  while (true) {
    siginfo_t info{};
    const int signal = sigwaitinfo(&watched, &info);
    if (signal < 0) {
      if (errno == EINTR) continue;
      // Cannot wait for signals: wait for the child alone.
      int status = 0;
      while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
      return status;
    }
    if (signal != SIGCHLD) {
      ::kill(child, signal);
      passed_on = signal;
      continue;
    }
    int status = 0;
    const pid_t ended = ::waitpid(child, &status, WNOHANG);
    if (ended == child) return status;
  }
}

// Without a child, this process runs the program itself, unsupervised; 127 when it cannot.
int become(const char* program, char* const* argv) {
  ::execv(program, argv);
  write_error_line(std::string("Brelmora: ") + program +
                   " could not be started: " + std::strerror(errno));
  return 127;
}

// The environment of a child, with the variable that tells it so.
std::vector<std::string> child_environment(pid_t parent, int lock) {
  std::vector<std::string> entries;
  const std::string_view own = kChildVariable;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    if (entry.starts_with(own) && entry.size() > own.size() && entry[own.size()] == '=') continue;
    entries.emplace_back(entry);
  }
  entries.push_back(std::string(own) + "=" + std::to_string(parent) + ":" + std::to_string(lock));
  return entries;
}

}  // namespace

bool take_over_from_supervisor() {
  const char* value = std::getenv(kChildVariable);
  if (value == nullptr) return false;
  const std::string_view text(value);
  const auto colon = text.find(':');
  long parent = 0;
  int lock = -1;
  const bool ours =
      colon != std::string_view::npos &&
      std::from_chars(text.data(), text.data() + colon, parent).ec == std::errc{} &&
      std::from_chars(text.data() + colon + 1, text.data() + text.size(), lock).ec == std::errc{} &&
      parent == ::getppid();
  ::unsetenv(kChildVariable);  // the web engine's processes are not ours
  if (!ours) return false;     // left by someone else: this start takes the lock itself
  if (lock >= 0 && ::fcntl(lock, F_SETFD, FD_CLOEXEC) != 0) lock = -1;
  gtk::set_inherited_single_instance_lock(lock);
  return true;
}

int run_supervised(const std::string& identifier, const char* program, char* const* argv) {
  if (::access(program, X_OK) != 0) return become(program, argv);  // says why, once
  sigset_t watched;
  sigemptyset(&watched);
  for (int s : kEndingSignals) sigaddset(&watched, s);
  sigaddset(&watched, SIGCHLD);
  sigset_t previous;
  if (sigprocmask(SIG_BLOCK, &watched, &previous) != 0) return become(program, argv);
  const pid_t parent = ::getpid();

  gtk::CrashBackoff backoff;
  int lock = -1;
  while (true) {
    if (lock < 0) lock = take_lock(identifier);
    const auto environment = child_environment(parent, lock);
    std::vector<char*> envp;
    envp.reserve(environment.size() + 1);
    for (const auto& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
      // Only calls that are safe after a fork from here on. Goes with its parent, whatever ends
      // it (the setting stays across the exec).
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (::getppid() != parent) ::raise(SIGTERM);
      sigprocmask(SIG_SETMASK, &previous, nullptr);
      if (lock >= 0) ::fcntl(lock, F_SETFD, 0);
      ::execve(program, argv, envp.data());
      constexpr char kFailed[] = "Brelmora: the program could not be started in a child\n";
      [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, kFailed, sizeof kFailed - 1);
      _exit(127);
    }
    if (child < 0) {
      // No child: this process becomes the program, unsupervised.
      sigprocmask(SIG_SETMASK, &previous, nullptr);
      if (lock >= 0) ::close(lock);
      return become(program, argv);
    }

    int passed_on = 0;
    const int status = wait_for(child, watched, passed_on);
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (!WIFSIGNALED(status)) return 1;
    const int signal = WTERMSIG(status);
    if (passed_on != 0 || is_ending_signal(signal)) end_by_signal(signal);

    const auto delay = backoff.crashed(gtk::CrashBackoff::Clock::now());
    if (!delay) {
      write_error_line("Brelmora: the program ended by signal " + signal_text(signal) +
                       " too often within a minute; it is not started again");
      return 128 + signal;
    }
    write_error_line("Brelmora: the program ended by signal " + signal_text(signal) +
                     "; starting it again in " + std::to_string(delay->count()) + " ms");
    // The pause, cut short by a request to end.
    sigset_t ending;
    sigemptyset(&ending);
    for (int s : kEndingSignals) sigaddset(&ending, s);
    timespec left{static_cast<time_t>(delay->count() / 1000),
                  static_cast<long>(delay->count() % 1000) * 1'000'000};
    const auto until = gtk::CrashBackoff::Clock::now() + *delay;
    while (true) {
      const int got = sigtimedwait(&ending, nullptr, &left);
      if (got > 0) end_by_signal(got);
      const auto rest = until - gtk::CrashBackoff::Clock::now();
      if (rest <= std::chrono::milliseconds(0)) break;
      const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(rest).count();
      left = {static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
    }
  }
}

}  // namespace shell
