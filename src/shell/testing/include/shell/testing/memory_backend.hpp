#pragma once
// An in-memory back end for tests: the calling test thread is the event-loop thread; posted
// tasks wait until the test pumps them (or run() runs them). Records every window operation,
// delivery, notification and tray icon, and can be told to fail.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell/core/backend.hpp"

namespace shell::testing {

struct WindowState {
  WindowSpec spec;
  PageSetup setup;
  bool visible = false;
  bool minimized = false;
  bool focused = false;
  std::optional<LogicalPosition> position;
  bool destroyed = false;
};

// One entry of the operation log, e.g. {"ambra-prompt", "create"} or {"main", "show"}.
struct RecordedOp {
  WindowLabel label;
  std::string what;  // "create", "unminimize", "show", "hide", "close", "set_position",
                     // "set_focus", "event:<name>" for a delivery of that event
  LogicalPosition position{};
};

class MemoryNotifications final : public NotificationService {
 public:
  // A hanging service blocks display() until it is released; submit() records and returns.
  Result<void> display(const Notification& notification) override;
  void submit(const Notification& notification) override;
  void hang(bool hanging);
  std::vector<Notification> shown() const;
  void fail_with(std::optional<std::string> error);
  // Waits until `count` notifications were displayed.
  bool wait_for(std::size_t count, std::chrono::milliseconds timeout);

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<Notification> shown_;
  std::optional<std::string> error_;
  bool hanging_ = false;
};

class MemoryTray final : public TrayService {
 public:
  Result<void> add_icon(TrayIconSpec spec) override;
  void remove_all() override;
  bool reachable() const override { return !icons_.empty() && !removed_ && shown_; }
  // Simulates a desktop without any notification area.
  void set_shown(bool shown) { shown_ = shown; }
  const std::vector<TrayIconSpec>& icons() const noexcept { return icons_; }
  bool removed() const noexcept { return removed_; }
  void fail_with(std::optional<std::string> error) { error_ = std::move(error); }
  // Simulates the desktop: calls the handlers of the first icon.
  void click(const TrayIconEvent& event) const;
  void choose(std::string id) const;

 private:
  std::vector<TrayIconSpec> icons_;
  std::optional<std::string> error_;
  bool removed_ = false;
  bool shown_ = true;
};

class MemorySingleInstance final : public SingleInstanceService {
 public:
  InstanceRole start(const std::string& identifier, std::vector<std::string> args, std::string cwd,
                     Callback on_second_start) override;
  InstanceRole role = InstanceRole::First;
  std::optional<std::string> started_with;  // the identifier of the start check
  Callback callback;
  std::vector<std::string>* steps = nullptr;  // the back end's start-up steps
};

class MemoryBackend final : public Backend {
 public:
  MemoryBackend();
  ~MemoryBackend() override;

  // ---- Backend ----
  void attach(BackendHost& host) override;
  Result<void> open() override;
  bool post(std::function<void()> task) override;
  bool is_loop_thread() const override;
  int run(std::function<void()> on_ready) override;
  void quit(int exit_code) override;
  Result<void> create_window(const WindowSpec& spec, const PageSetup& setup) override;
  Result<void> apply(const WindowLabel& label, const WindowOperation& op) override;
  std::optional<Monitor> current_monitor(const WindowLabel& label) override;
  WindowPlacement placement(const WindowLabel&) override { return placement_; }
  void deliver(const WindowLabel& webview, const Json& message) override;
  std::optional<std::uint64_t> profile_free_bytes() const override { return profile_free_; }
  void set_profile_free_bytes(std::optional<std::uint64_t> free) { profile_free_ = free; }
  NotificationService& notifications() override { return notifications_; }
  TrayService& tray() override { return tray_; }
  SingleInstanceService& single_instance() override { return single_instance_; }

  // "single-instance" and "open", in the order the build asked for them.
  const std::vector<std::string>& startup_steps() const { return startup_steps_; }
  void fail_open(std::string error) { open_error_ = std::move(error); }

  // ---- the loop, driven by the test ----
  // Runs every queued task, those queued meanwhile included. Loop thread only.
  void run_pending();
  // Pumps until `done` holds or the timeout passes; true when it held.
  bool pump_until(const std::function<bool()>& done,
                  std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // Makes the calling thread the loop thread (the constructing thread is the first one).
  void become_loop_thread();
  // After on_ready, run() quits by itself once no task is queued (for start-up tests).
  void quit_when_idle(bool v) { quit_when_idle_ = v; }
  std::optional<int> quit_code() const;

  // ---- simulated desktop ----
  void set_monitor(const WindowLabel& label, std::optional<Monitor> monitor);
  void set_default_monitor(std::optional<Monitor> monitor);
  // How every window's position is carried out (by position unless set).
  void set_placement(WindowPlacement placement) { placement_ = placement; }
  void fail_create(const WindowLabel& label, std::string error);  // "" label: every window
  void allow_create(const WindowLabel& label) { create_failures_.erase(label); }
  void fail_apply(std::string error);  // every window operation fails after being recorded
  // The user minimises or hides a window outside the program.
  void set_minimized(const WindowLabel& label, bool v);
  // The user closes a window (a close request the handler may prevent).
  void user_close(const WindowLabel& label);
  // The window's page loads a new document (a reload after its web process ended).
  void reload_page(const WindowLabel& label);

  // ---- observations ----
  const WindowState* window(const WindowLabel& label) const;  // nullptr: never created
  bool exists(const WindowLabel& label) const;                // created and not destroyed
  std::vector<RecordedOp> ops() const;
  std::vector<RecordedOp> ops_of(const WindowLabel& label) const;
  void clear_ops();
  void clear_deliveries();
  std::vector<Json> deliveries(const WindowLabel& webview) const;
  MemoryNotifications& notification_service() { return notifications_; }
  MemoryTray& tray_service() { return tray_; }
  MemorySingleInstance& single_instance_service() { return single_instance_; }

  // ---- the page side ----
  // The per-run key written into the window's init script.
  std::string run_key(const WindowLabel& label) const;
  // Sends raw text as the page of `window` would.
  // `local`: served from the program's own origin.
  void send_raw(const WindowLabel& window, std::string_view text, bool local = true);
  // Sends a well-formed request with the right key; returns its callback id (the error id is
  // the callback id + 1).
  std::uint64_t send_request(const WindowLabel& window, std::string cmd,
                             const Json& args = Json::object(), bool local = true);
  // The answer to a request: {"ok": payload} or {"err": text}; nothing yet.
  std::optional<Json> answer(const WindowLabel& webview, std::uint64_t callback) const;
  // Pumps until the answer arrives.
  std::optional<Json> await_answer(const WindowLabel& webview, std::uint64_t callback,
                                   std::chrono::milliseconds timeout = std::chrono::seconds(5));

 private:
  void record(const WindowLabel& label, std::string what, LogicalPosition at = {});
  void destroy(const WindowLabel& label);

  BackendHost* host_ = nullptr;
  std::thread::id loop_thread_;

  mutable std::mutex mutex_;  // tasks_, ops_, quit state
  std::condition_variable cv_;
  std::deque<std::function<void()>> tasks_;
  std::optional<int> quit_code_;
  bool quit_when_idle_ = false;
  bool closed_ = false;

  std::map<WindowLabel, WindowState> windows_;
  std::vector<RecordedOp> ops_;
  std::map<WindowLabel, std::vector<Json>> deliveries_;
  std::map<WindowLabel, std::optional<Monitor>> monitors_;
  std::optional<Monitor> default_monitor_;
  WindowPlacement placement_ = WindowPlacement::Position;
  std::map<WindowLabel, std::string> create_failures_;
  std::optional<std::string> apply_failure_;
  std::uint64_t next_callback_ = 1000;

  MemoryNotifications notifications_;
  std::optional<std::uint64_t> profile_free_;
  MemoryTray tray_;
  MemorySingleInstance single_instance_;
  std::vector<std::string> startup_steps_;
  std::optional<std::string> open_error_;
};

}  // namespace shell::testing
