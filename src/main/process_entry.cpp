// The executable a user starts: the small supervising parent. The program itself is
// brelmora-app, installed under libexec and found from where this executable is.
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "config/app_context.hpp"
#include "shell/core/supervisor.hpp"

namespace {

std::string program_path() {
  std::error_code error;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  const auto here = error ? std::filesystem::path(".") : self.parent_path();
  // Installed: <prefix>/bin/brelmora and <prefix>/libexec/brelmora/brelmora-app. In a build
  // folder the two lie side by side.
  const auto installed = here / "../libexec/brelmora/brelmora-app";
  if (::access(installed.c_str(), X_OK) == 0) return installed.lexically_normal();
  return here / "brelmora-app";
}

}  // namespace

int main(int, char** argv) {
  const auto program = program_path();
  return shell::run_supervised(brelmora::config::kIdentifier, program.c_str(), argv);
}
