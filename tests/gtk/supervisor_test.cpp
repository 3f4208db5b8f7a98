// The supervising parent and its child, through a probe program (supervised_probe.cpp).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

namespace {

int run_probe() {
  const std::string command = std::string(BRELMORA_SUPERVISED_PROBE) + " brelmora-supervisor-test";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The parent has a thread of its own when it starts the child (the web engine's allocator does);
// a lock that thread held at that moment must not stay held in the child.
TEST(Supervisor, ChildDoesNotKeepLocksHeldByTheParentsThreads) {
  for (int round = 0; round < 3; ++round) EXPECT_EQ(run_probe(), 0) << "round " << round;
}

}  // namespace
