#include "config/app_context.hpp"
#include "main/run_application.hpp"
#include "shell/core/supervisor.hpp"

int main(int, char** argv) {
  if (const auto ended = shell::run_supervised(brelmora::config::kIdentifier, argv)) return *ended;
  brelmora::run_application();
}
