#pragma once
// The program's entry: assembles the application and runs its event loop.
#include <functional>
#include <memory>

#include "shell/base/error.hpp"
#include "shell/core/app_config.hpp"
#include "shell/core/application.hpp"
#include "shell/core/backend.hpp"

namespace brelmora {

// What start-up stands on; tests replace each part to reach its failure.
struct StartupSeams {
  std::function<shell::Result<std::unique_ptr<shell::Backend>>()> make_backend;
  // Runs `body` on a thread of its own with an 8 MiB stack and joins it; fails when the thread
  // cannot be started.
  std::function<shell::Result<void>(const std::function<void()>& body)> run_on_context_thread;
  std::function<shell::Result<shell::AppConfig>()> build_record;
};

StartupSeams default_startup_seams();

// Steps 1 to 6: the builder with every registration, in order.
shell::AppBuilder configure_app_builder();

// Returns the loop's exit code; start-up failures end the process with 101.
int run_application(const StartupSeams& seams);

// The real start-up; ends the process with the loop's exit code.
[[noreturn]] void run_application();

// Starts a thread with an 8 MiB stack named "gen-app-context", runs `body` and joins it.
shell::Result<void> run_on_8mib_thread(const std::function<void()>& body);

}  // namespace brelmora
