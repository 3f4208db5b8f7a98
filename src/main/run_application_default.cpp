// The real start-up parts, apart so that tests link without a desktop back end.
#include <cstdlib>

#include "config/app_context.hpp"
#include "main/run_application.hpp"

namespace brelmora {

StartupSeams default_startup_seams() {
  // Not opened: the single-instance check comes before the display.
  return StartupSeams{&shell::make_default_backend_unopened, &run_on_8mib_thread,
                      &config::build_app_context};
}

void run_application() { std::exit(run_application(default_startup_seams())); }

}  // namespace brelmora
