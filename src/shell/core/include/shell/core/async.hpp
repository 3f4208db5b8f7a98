#pragma once
// The async pool: one worker per logical processor, started on first spawn_task.
#include <chrono>
#include <functional>

namespace shell {
// Starts `task` on the pool without waiting; the handle may be dropped.
void spawn_task(std::function<void()> task);
// Runs `task` to its end on the calling thread (from outside the pool).
void run_to_completion(const std::function<void()>& task);
void sleep_thread(std::chrono::nanoseconds duration);
}  // namespace shell
