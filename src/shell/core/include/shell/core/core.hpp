#pragma once
// The shared application state behind every ApplicationHandle: the window registry, the page
// listeners, the per-run key and the back end. Internal to the shell.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/base/error.hpp"
#include "shell/base/types.hpp"
#include "shell/core/app_config.hpp"
#include "shell/core/application.hpp"
#include "shell/core/backend.hpp"
#include "shell/core/repeated_lines.hpp"
#include "shell/protocol/page_protocol.hpp"

namespace shell {

// The page-facing events service: one listener per `plugin:event|listen` request.
struct BoundedJson;

struct PageListener {
  std::string event;
  std::uint64_t id = 0;
  std::uint64_t handler = 0;
};

struct CoreHandlers {
  WindowEventHandler on_window_event;
  CommandHandler on_page_command;
  SecondInstanceHandler on_second_instance;
  SetupStep setup;
  bool notifications = false;
};

class Core final : public BackendHost, public std::enable_shared_from_this<Core> {
 public:
  Core(AppConfig config, std::unique_ptr<Backend> backend, CoreHandlers handlers,
       std::string run_key, Result<std::string> executable_path);
  ~Core() override;
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;

  const AppConfig& config() const noexcept { return config_; }
  Backend& backend() noexcept { return *backend_; }
  const CoreHandlers& handlers() const noexcept { return handlers_; }
  ApplicationHandle handle() { return ApplicationHandle(shared_from_this()); }

  // ---- event-loop bridge ----
  // On the loop thread the task runs at once; elsewhere it is posted (FIFO). False when the loop
  // is gone.
  bool run_on_loop(std::function<void()> task);
  // Runs `query` on the loop thread and waits for its answer (at once on that thread). Fails when
  // the loop is gone before answering.
  template <class T>
  Result<T> query(std::function<T()> query_fn);

  // ---- window registry ----
  // Claims the label; the generation tells two windows of the same label apart.
  Result<std::uint64_t> register_window(const WindowSpec& spec);
  void unregister_window(const WindowLabel& label, std::uint64_t generation);
  bool has_window(std::string_view label) const;
  std::optional<std::uint64_t> window_generation(std::string_view label) const;
  // Creates a registered window's web view, then carries out the operations queued for it
  // meanwhile, in order; loop thread only.
  Result<void> create_registered_window(const WindowSpec& spec, std::uint64_t generation);
  // Loop thread only. Fails when that window is gone; queued while it is being created.
  Result<void> apply_window_operation(const WindowLabel& label, std::uint64_t generation,
                                      const WindowOperation& op);
  // The same for an operation nobody waits for: a failure for a window that is still there
  // reaches the log; one for a window that went meanwhile is dropped quietly.
  void apply_window_operation_logged(const WindowLabel& label, std::uint64_t generation,
                                     const WindowOperation& op);
  // Whether that window's creation went through; loop thread only, so an answer queued behind
  // a creation tells its outcome. Its error when it failed, "window not found" once it is gone.
  Result<void> creation_outcome(const WindowLabel& label, std::uint64_t generation) const;
  std::optional<Monitor> window_monitor(const WindowLabel& label, std::uint64_t generation);
  // Registers and creates at once; loop thread only (start-up windows).
  Result<void> create_window_now(const WindowSpec& spec);

  // ---- events ----
  Result<void> emit(std::string_view name, Json payload);

  // ---- page answers ----
  // Hands an answer to the page of `webview` unless that web view is gone or was replaced.
  void answer(const WindowLabel& webview, std::uint64_t generation, std::uint64_t slot,
              Json payload);

  // ---- notifications ----
  Result<void> show_notification(std::string title, std::string body, const std::string& sound);

  std::string init_script_for(const WindowLabel& window, const WindowLabel& webview) const;

  // ---- BackendHost ----
  void on_page_message(const PageOrigin& from, std::string_view text) override;
  void on_window_event(const WindowLabel& label, WindowEvent& event) override;
  Result<AssetResponse> serve_asset(std::string_view path) override;
  void on_page_loaded(const WindowLabel& webview) override;
  void on_page_stopped(const WindowLabel& webview) override;

 private:
  struct Registered {
    std::uint64_t generation = 0;
    bool created = false;                  // the back end has the window
    std::vector<WindowOperation> pending;  // sent before it had
    std::vector<PageListener> listeners;   // the window's one web view
  };

  void deliver_event(const std::string& name, const Json& payload);
  // A request that could not be read whole: refused to its page when its key and answer slots
  // were read before the fault, dropped otherwise.
  void refuse_unreadable(const PageOrigin& from, const BoundedJson& parsed);
  // A line about a request a page should not have sent: repeats are counted, not written.
  void write_page_fault_line(std::string_view line);
  void drop_request(std::string_view why);
  // The shell's own page services ("plugin:..."), after the access check.
  void serve_plugin_command(PageCommand&& command);
  void plugin_listen(PageCommand&& command);
  void plugin_unlisten(PageCommand&& command);
  void plugin_emit(PageCommand&& command);
  void plugin_window_close(PageCommand&& command);

  AppConfig config_;
  std::unique_ptr<Backend> backend_;
  CoreHandlers handlers_;
  const std::string run_key_;
  const Result<std::string> executable_path_;

  mutable std::mutex mutex_;  // guards the two maps and the counters below
  std::map<WindowLabel, Registered, std::less<>> registry_;
  // The last failed creation of each label, kept for the builder's caller to ask.
  std::map<WindowLabel, std::pair<std::uint64_t, Error>, std::less<>> failed_creations_;
  std::uint64_t next_generation_ = 1;
  std::uint64_t next_event_id_ = 1;
  RepeatedLines page_fault_lines_;  // loop thread only
};

template <class T>
Result<T> Core::query(std::function<T()> query_fn) {
  if (backend_->is_loop_thread()) return query_fn();
  struct Slot {
    std::mutex m;
    std::condition_variable cv;
    std::optional<T> value;
    bool done = false;
  };
  auto slot = std::make_shared<Slot>();
  // The guard marks the slot done even when the loop drops the task without running it.
  struct Guard {
    std::shared_ptr<Slot> s;
    ~Guard() {
      if (!s) return;
      std::lock_guard lock(s->m);
      s->done = true;
      s->cv.notify_all();
    }
  };
  auto guard = std::make_shared<Guard>();
  guard->s = slot;
  const bool posted = backend_->post([guard, query_fn = std::move(query_fn)]() mutable {
    T value = query_fn();
    std::lock_guard lock(guard->s->m);
    guard->s->value = std::move(value);
  });
  guard.reset();
  if (!posted) return fail("the event loop is gone");
  std::unique_lock lock(slot->m);
  slot->cv.wait(lock, [&] { return slot->done; });
  if (!slot->value) return fail("the event loop is gone");
  return std::move(*slot->value);
}

// The core behind a handle: for the shell's own code and its tests, never the program's.
const std::shared_ptr<Core>& core_of(const ApplicationHandle& app) noexcept;

}  // namespace shell
