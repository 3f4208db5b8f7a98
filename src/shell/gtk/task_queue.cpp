#include "shell/gtk/task_queue.hpp"

#include <glib.h>

#include <deque>
#include <exception>
#include <mutex>
#include <string>

#include "shell/core/line_write.hpp"

namespace shell::gtk {

struct TaskQueue::State {
  std::mutex mutex;
  std::deque<std::function<void()>> tasks;
  GSource* source = nullptr;  // attached while tasks wait
  bool open = true;
};

namespace {

// Bounded so a flood of posts cannot starve drawing and input.
constexpr int kTasksPerDispatch = 64;

}  // namespace

void run_guarded(const std::function<void()>& step, std::string_view what) {
  // An exception must not unwind through GLib's C frames.
  try {
    step();
  } catch (const std::exception& e) {
    write_error_line(std::string(what) + " failed: " + e.what());
  } catch (...) {
    write_error_line(std::string(what) + " failed");
  }
}

TaskQueue::TaskQueue() : state_(std::make_shared<State>()) {}

TaskQueue::~TaskQueue() { close(); }

bool TaskQueue::post(std::function<void()> task) {
  // Attached under the lock so close() never races a source that is not attached yet; GLib
  // releases its context lock while it runs callbacks, so this cannot deadlock.
  std::lock_guard lock(state_->mutex);
  if (!state_->open) return false;
  state_->tasks.push_back(std::move(task));
  if (state_->source != nullptr) return true;
  GSource* source = g_idle_source_new();
  state_->source = source;
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        auto& state = *static_cast<std::shared_ptr<State>*>(data);
        for (int i = 0; i < kTasksPerDispatch; ++i) {
          std::function<void()> next;
          {
            std::lock_guard inner(state->mutex);
            if (state->tasks.empty()) {
              state->source = nullptr;
              return G_SOURCE_REMOVE;
            }
            next = std::move(state->tasks.front());
            state->tasks.pop_front();
          }
          run_guarded(next, "event-loop task");
        }
        return G_SOURCE_CONTINUE;
      },
      new std::shared_ptr<State>(state_),
      [](gpointer data) { delete static_cast<std::shared_ptr<State>*>(data); });
  g_source_attach(source, nullptr);  // wakes the context up
  g_source_unref(source);
  return true;
}

void TaskQueue::close() {
  std::deque<std::function<void()>> dropped;
  GSource* source = nullptr;
  {
    std::lock_guard lock(state_->mutex);
    state_->open = false;
    dropped.swap(state_->tasks);
    source = state_->source;
    state_->source = nullptr;
    if (source != nullptr) g_source_ref(source);
  }
  if (source != nullptr) {
    g_source_destroy(source);
    g_source_unref(source);
  }
}

}  // namespace shell::gtk
