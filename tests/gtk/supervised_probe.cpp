// A supervised program, parent and child in one executable, whose processes have a second thread
// that holds a lock nearly all the time, as the web engine's allocator does from the moment its
// library loads. Its child ends 0
// once it has taken that lock, 3 when the lock never comes free (it kept the parent's state of
// it, held by a thread it does not have).
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "shell/core/supervisor.hpp"

namespace {
std::timed_mutex busy;
}  // namespace

int main(int argc, char** argv) {
  using namespace std::chrono_literals;
  std::atomic<bool> taken{false};
  std::thread([&taken] {
    while (true) {
      busy.lock();
      taken = true;
      std::this_thread::sleep_for(100ms);
      busy.unlock();
      std::this_thread::sleep_for(1ms);
    }
  }).detach();
  while (!taken) std::this_thread::yield();
  if (argc < 2) return 2;
  if (!shell::take_over_from_supervisor()) return shell::run_supervised(argv[1], argv[0], argv);
  return busy.try_lock_for(20s) ? 0 : 3;
}
