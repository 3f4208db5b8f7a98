#include "config/app_context.hpp"
#include "main/run_application.hpp"
#include "shell/core/supervisor.hpp"

int main() {
  if (const auto ended = shell::run_supervised(brelmora::config::kIdentifier)) return *ended;
  brelmora::run_application();
}
