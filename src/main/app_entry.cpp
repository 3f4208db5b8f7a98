#include <sys/prctl.h>

#include "main/run_application.hpp"
#include "shell/core/supervisor.hpp"

int main() {
  // Known by the name the user started, in process lists and in its fatal reports.
  ::prctl(PR_SET_NAME, "brelmora");
  shell::take_over_from_supervisor();
  brelmora::run_application();
}
