/*
 * Starts a test child with fork and execv, joins its stdin and stdout to pipes the parent keeps,
 * and lets a test read stdout lines against a deadline, write stdin lines, signal the child and
 * reap it. TempDir makes a fresh private scratch folder and removes it with its content. read_line
 * keeps bytes read past a newline in pending_, so wait_for_line, which calls it again with the
 * time left, never loses output. Once wait records the status in status_, signal and the
 * destructor leave the pid alone.
 */
#include "child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>
#include <thread>

namespace brelmora_test {

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const SpawnOptions& options) {
  int out[2];
  int in[2];
  // O_CLOEXEC closes these pipe ends in the child at exec; the dup2 copies on descriptors 0 and 1
  // do not carry the flag, so they stay open.
  if (::pipe2(out, O_CLOEXEC) != 0) return;
  if (::pipe2(in, O_CLOEXEC) != 0) {
    ::close(out[0]);
    ::close(out[1]);
    return;
  }
  std::vector<char*> raw;
  // execv needs a null-terminated char* array; the pointers stay valid because the child execs
  // before argv can go away.
  for (const auto& a : argv) raw.push_back(const_cast<char*>(a.c_str()));
  raw.push_back(nullptr);
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(in[0], STDIN_FILENO);
    // Exit code 126 means chdir failed and 127 means execv failed; wait() reports either code as
    // it is.
    if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) ::_exit(126);
    // The environment is changed only in the child after fork, so the test process keeps its own;
    // an empty optional unsets the name.
    for (const auto& [name, value] : options.env) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
    ::execv(raw[0], raw.data());
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(in[0]);
  // The parent closes the child's ends, so read returns 0 once every holder of the write end has
  // exited.
  out_fd_ = out[0];
  in_fd_ = in[1];
}

ChildProcess::~ChildProcess() {
  // After SIGKILL, waiting up to five seconds reaps the child so it does not stay a zombie.
  if (pid_ > 0 && !status_) {
    ::kill(pid_, SIGKILL);
    wait(std::chrono::seconds(5));
  }
  if (out_fd_ >= 0) ::close(out_fd_);
  if (in_fd_ >= 0) ::close(in_fd_);
}

std::optional<std::string> ChildProcess::read_line(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    // For example, pending_ "ab\ncd" returns "ab" and keeps "cd" for the next call.
    if (const auto nl = pending_.find('\n'); nl != std::string::npos) {
      std::string line = pending_.substr(0, nl);
      pending_.erase(0, nl + 1);
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || out_fd_ < 0) return std::nullopt;
    pollfd p{out_fd_, POLLIN, 0};
    // A poll timeout or error goes back to recompute the time left, and that check ends the loop
    // once the deadline passes.
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::read(out_fd_, buffer, sizeof buffer);
    // On end of output, a partial line left in pending_ is not returned.
    if (n <= 0) return std::nullopt;
    pending_.append(buffer, static_cast<std::size_t>(n));
  }
}

std::optional<std::string> ChildProcess::wait_for_line(const std::string& prefix,
                                                       std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    // Passing only the time left keeps the total across all lines within timeout; lines without
    // the prefix are dropped.
    auto line = read_line(left);
    if (!line) return std::nullopt;
    if (line->starts_with(prefix)) return line;
  }
}

void ChildProcess::write_line(const std::string& line) {
  const std::string data = line + "\n";
  [[maybe_unused]] const ssize_t n = ::write(in_fd_, data.data(), data.size());
}

void ChildProcess::signal(int signo) {
  if (pid_ > 0 && !status_) ::kill(pid_, signo);
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds timeout) {
  // A cached status is returned again; if the child never started, the result is an empty
  // optional.
  if (status_ || pid_ <= 0) return status_;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      // A death by signal 9 gives 128 + 9 = 137.
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return status_;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return std::nullopt;
}

TempDir::TempDir(std::string base) {
  if (base.empty()) {
    const char* env = std::getenv("BRELMORA_TEST_TMP");
    base = env != nullptr ? env : "/tmp";
  }
  // mkdtemp replaces the six X characters in place; on failure path_ stays empty, and the
  // destructor skips removal.
  std::string pattern = base + "/services.XXXXXX";
  if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;  // mkdtemp makes it 0700
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload keeps remove_all from throwing out of the destructor.
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

}  // namespace brelmora_test
