#pragma once
// A child process for the service tests: started with fork/exec, its stdout read line by line
// with a deadline.
#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace brelmora_test {

struct SpawnOptions {
  std::string cwd;                                        // empty: inherit
  std::map<std::string, std::optional<std::string>> env;  // none: unset the variable
};

class ChildProcess {
 public:
  ChildProcess(const std::vector<std::string>& argv, const SpawnOptions& options = {});
  ~ChildProcess();  // SIGKILL and reap when still running
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // Next stdout line without its newline; none at end of output or when the deadline passes.
  std::optional<std::string> read_line(
      std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Reads lines until one starts with `prefix`; returns it.
  std::optional<std::string> wait_for_line(
      const std::string& prefix, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  void write_line(const std::string& line);
  void signal(int signo);
  // Exit code, or 128 + signal; none when it did not end in time.
  std::optional<int> wait(std::chrono::milliseconds timeout = std::chrono::seconds(10));

 private:
  pid_t pid_ = -1;
  int out_fd_ = -1;
  int in_fd_ = -1;
  std::string pending_;
  std::optional<int> status_;
};

// A fresh private folder under `base` (default $BRELMORA_TEST_TMP, else /tmp), removed with
// its content.
class TempDir {
 public:
  explicit TempDir(std::string base = {});
  ~TempDir();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace brelmora_test
