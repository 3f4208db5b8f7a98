#pragma once
// Tasks posted from any thread, run one at a time in the order posted on the thread that
// iterates the default GLib main context.
#include <functional>
#include <memory>
#include <string_view>

namespace shell::gtk {

// Runs `step`, reporting an exception on standard error instead of letting it out.
void run_guarded(const std::function<void()>& step, std::string_view what);

class TaskQueue {
 public:
  TaskQueue();
  ~TaskQueue();
  TaskQueue(const TaskQueue&) = delete;
  TaskQueue& operator=(const TaskQueue&) = delete;

  // Never blocks; false once the queue is closed.
  bool post(std::function<void()> task);
  // Later posts fail; tasks not run yet are dropped.
  void close();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace shell::gtk
