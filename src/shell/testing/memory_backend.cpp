/*
 * Provides an in-memory backend for tests: windows, notifications, the tray and single-instance
 * start are kept as plain state and logs instead of being shown. Posted tasks wait in a queue
 * guarded by mutex_ and run on whichever thread calls run, run_pending or pump_until. Window calls
 * record RecordedOp entries and report close requests and destruction to the host set by attach,
 * so attach must come first for the host to see any event. A test plays the page by sending
 * requests to the host, then reads the host's replies back out of the per-window deliveries.
 */
#include "shell/testing/memory_backend.hpp"

#include "shell/protocol/page_bridge.hpp"

namespace shell::testing {

// ---- services ----

Result<void> MemoryNotifications::display(const Notification& notification) {
  // While hang(true) is in effect this blocks until hang(false) is called; the notification is
  // still recorded before a configured error is returned.
  std::unique_lock lock(mutex_);
  cv_.wait(lock, [&] { return !hanging_; });
  shown_.push_back(notification);
  cv_.notify_all();
  if (error_) return fail(*error_);
  return {};
}

// Unlike display, this neither waits on hang nor reports the configured error.
void MemoryNotifications::submit(const Notification& notification) {
  std::lock_guard lock(mutex_);
  shown_.push_back(notification);
  cv_.notify_all();
}

void MemoryNotifications::hang(bool hanging) {
  std::lock_guard lock(mutex_);
  hanging_ = hanging;
  cv_.notify_all();
}

std::vector<Notification> MemoryNotifications::shown() const {
  std::lock_guard lock(mutex_);
  return shown_;
}

void MemoryNotifications::fail_with(std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  error_ = std::move(error);
}

// Counts notifications from both display and submit; returns false if fewer than count arrived
// before the timeout.
bool MemoryNotifications::wait_for(std::size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return cv_.wait_for(lock, timeout, [&] { return shown_.size() >= count; });
}

Result<void> MemoryTray::add_icon(TrayIconSpec spec) {
  // With an error set, the spec is dropped and its handlers are never reachable.
  if (error_) return fail(*error_);
  icons_.push_back(std::move(spec));
  return {};
}

void MemoryTray::remove_all() { removed_ = true; }

// Only the first icon added receives clicks and menu choices; with no icon or no handler, nothing
// happens.
void MemoryTray::click(const TrayIconEvent& event) const {
  if (!icons_.empty() && icons_.front().on_icon_event) icons_.front().on_icon_event(event);
}

void MemoryTray::choose(std::string id) const {
  if (!icons_.empty() && icons_.front().on_menu_event) {
    icons_.front().on_menu_event(TrayMenuEvent{std::move(id)});
  }
}

InstanceRole MemorySingleInstance::start(const std::string& identifier, std::vector<std::string>,
                                         std::string, Callback on_second_start) {
  // Records the call even for a second instance; only the First role keeps on_second_start, so a
  // test can invoke it later as if another start happened.
  started_with = identifier;
  if (steps != nullptr) steps->push_back("single-instance");
  if (role == InstanceRole::First) callback = std::move(on_second_start);
  return role;
}

// ---- loop ----

MemoryBackend::MemoryBackend() : loop_thread_(std::this_thread::get_id()) {
  // Single-instance start logs into the same list as open, so a test can check their relative
  // order.
  single_instance_.steps = &startup_steps_;
}

Result<void> MemoryBackend::open() {
  // Logged before the error check, so a failed open still shows up as a step.
  startup_steps_.emplace_back("open");
  if (open_error_) return fail(*open_error_);
  return {};
}

MemoryBackend::~MemoryBackend() {
  // Tasks are swapped out under the lock but destroyed after it is released, so a capture whose
  // destructor calls post cannot block on mutex_; closed_ makes that post return false.
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    dropped.swap(tasks_);
  }
}

void MemoryBackend::attach(BackendHost& host) { host_ = &host; }

bool MemoryBackend::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    // After the destructor, or after run has returned, tasks are refused and false tells the
    // caller.
    if (closed_) return false;
    tasks_.push_back(std::move(task));
  }
  cv_.notify_all();
  return true;
}

// Until become_loop_thread is called, the thread that constructed the backend counts as the loop
// thread.
bool MemoryBackend::is_loop_thread() const { return std::this_thread::get_id() == loop_thread_; }

void MemoryBackend::become_loop_thread() { loop_thread_ = std::this_thread::get_id(); }

// Each task runs with the lock released, so it may post more; those run in the same call, which
// returns only once the queue is empty.
void MemoryBackend::run_pending() {
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard lock(mutex_);
      if (tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
}

bool MemoryBackend::pump_until(const std::function<bool()>& done,
                               std::chrono::milliseconds timeout) {
  // Waits in slices of at most 5 ms; with a 12 ms timeout it sleeps 5, 5, then 2 ms before a last
  // drain and a last check of done.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    run_pending();
    if (done()) return true;
    std::unique_lock lock(mutex_);
    // A task posted between run_pending and taking the lock is run at once instead of waited for.
    if (!tasks_.empty()) continue;
    if (cv_.wait_until(lock, std::min(deadline, std::chrono::steady_clock::now() +
                                                    std::chrono::milliseconds(5))) ==
            std::cv_status::timeout &&
        std::chrono::steady_clock::now() >= deadline) {
      lock.unlock();
      run_pending();
      return done();
    }
  }
}

int MemoryBackend::run(std::function<void()> on_ready) {
  // The calling thread becomes the loop thread before on_ready, so is_loop_thread is true inside
  // it.
  become_loop_thread();
  if (on_ready) on_ready();
  for (;;) {
    run_pending();
    std::unique_lock lock(mutex_);
    if (quit_code_) {
      closed_ = true;
      return *quit_code_;
    }
    // With quit_when_idle_ set, an empty queue turns into exit code 0 on the next pass.
    if (tasks_.empty() && quit_when_idle_) {
      quit_code_ = 0;
      continue;
    }
    cv_.wait(lock, [&] { return !tasks_.empty() || quit_code_.has_value(); });
  }
}

// Callable from any thread; the notify wakes run so it sees quit_code_.
void MemoryBackend::quit(int exit_code) {
  {
    std::lock_guard lock(mutex_);
    quit_code_ = exit_code;
  }
  cv_.notify_all();
}

std::optional<int> MemoryBackend::quit_code() const {
  std::lock_guard lock(mutex_);
  return quit_code_;
}

// ---- windows ----

void MemoryBackend::record(const WindowLabel& label, std::string what, LogicalPosition at) {
  std::lock_guard lock(mutex_);
  ops_.push_back(RecordedOp{label, std::move(what), at});
}

Result<void> MemoryBackend::create_window(const WindowSpec& spec, const PageSetup& setup) {
  // A failure registered under the label itself or under std::string() is checked first, so a
  // failing create changes no state.
  for (const auto& key : {spec.label, std::string()}) {
    if (const auto it = create_failures_.find(key); it != create_failures_.end()) {
      return fail(it->second);
    }
  }
  WindowState state;
  state.spec = spec;
  state.setup = setup;
  state.visible = spec.visible;
  // A window created hidden is never focused, whatever spec.focused says.
  state.focused = spec.visible && spec.focused;
  if (spec.x && spec.y) state.position = LogicalPosition{*spec.x, *spec.y};
  // Creating an existing label replaces its state, clearing destroyed, and drops earlier
  // deliveries to it.
  windows_[spec.label] = std::move(state);
  deliveries_.erase(spec.label);
  record(spec.label, "create");
  return {};
}

Result<void> MemoryBackend::apply(const WindowLabel& label, const WindowOperation& op) {
  const auto it = windows_.find(label);
  // Destroyed windows count as missing here, as in exists.
  if (it == windows_.end() || it->second.destroyed) return fail("window not found: " + label);
  WindowState& w = it->second;
  // Every operation is recorded even when apply_failure_ is set; in that case the state stays
  // unchanged and the error is returned.
  switch (op.kind) {
    case WindowOperationKind::Unminimize:
      record(label, "unminimize");
      if (!apply_failure_) w.minimized = false;
      break;
    case WindowOperationKind::Minimize:
      record(label, "minimize");
      if (!apply_failure_) w.minimized = true;
      break;
    case WindowOperationKind::Show:
      record(label, "show");
      if (!apply_failure_) w.visible = true;
      break;
    case WindowOperationKind::Hide:
      record(label, "hide");
      if (!apply_failure_) w.visible = false;
      break;
    case WindowOperationKind::SetFocus:
      record(label, "set_focus");
      if (!apply_failure_) w.focused = true;
      break;
    case WindowOperationKind::SetPosition:
      record(label, "set_position", op.position);
      if (!apply_failure_) w.position = op.position;
      break;
    case WindowOperationKind::Close:
      record(label, "close");
      if (apply_failure_) break;
      // Goes through the same close request as a user close, so the host can still prevent it.
      user_close(label);
      break;
  }
  if (apply_failure_) return fail(*apply_failure_);
  return {};
}

void MemoryBackend::reload_page(const WindowLabel& label) {
  // Only tells the host; no window state changes.
  if (host_ != nullptr) host_->on_page_loaded(label);
}

void MemoryBackend::user_close(const WindowLabel& label) {
  const auto it = windows_.find(label);
  if (it == windows_.end() || it->second.destroyed) return;
  // The host sees CloseRequested first; the window is destroyed only if the host did not prevent
  // the close.
  WindowEvent request(WindowEventKind::CloseRequested);
  if (host_) host_->on_window_event(label, request);
  if (!request.close_prevented()) destroy(label);
}

void MemoryBackend::destroy(const WindowLabel& label) {
  // The entry is kept with destroyed set, so window() still returns it while exists() is false.
  windows_[label].destroyed = true;
  windows_[label].visible = false;
  record(label, "destroyed");
  WindowEvent destroyed(WindowEventKind::Destroyed);
  if (host_) host_->on_window_event(label, destroyed);
}

std::optional<Monitor> MemoryBackend::current_monitor(const WindowLabel& label) {
  if (!exists(label)) return std::nullopt;
  // A per-label entry overrides the default, even an entry set to nullopt.
  if (const auto it = monitors_.find(label); it != monitors_.end()) return it->second;
  return default_monitor_;
}

void MemoryBackend::deliver(const WindowLabel& webview, const Json& message) {
  // Messages to a missing or destroyed window are dropped; those carrying an "event" field are
  // also logged as an "event:<name>" operation.
  if (!exists(webview)) return;
  deliveries_[webview].push_back(message);
  if (message.contains("event")) record(webview, "event:" + message["event"].get<std::string>());
}

void MemoryBackend::set_monitor(const WindowLabel& label, std::optional<Monitor> monitor) {
  monitors_[label] = std::move(monitor);
}

void MemoryBackend::set_default_monitor(std::optional<Monitor> monitor) {
  default_monitor_ = std::move(monitor);
}

void MemoryBackend::fail_create(const WindowLabel& label, std::string error) {
  create_failures_[label] = std::move(error);
}

// Applies to operations on every window until changed.
void MemoryBackend::fail_apply(std::string error) { apply_failure_ = std::move(error); }

void MemoryBackend::set_minimized(const WindowLabel& label, bool v) {
  // Changes state without recording an operation, unlike apply.
  if (auto it = windows_.find(label); it != windows_.end()) it->second.minimized = v;
}

// ---- observations ----

const WindowState* MemoryBackend::window(const WindowLabel& label) const {
  const auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : &it->second;
}

bool MemoryBackend::exists(const WindowLabel& label) const {
  const WindowState* w = window(label);
  return w != nullptr && !w->destroyed;
}

std::vector<RecordedOp> MemoryBackend::ops() const {
  std::lock_guard lock(mutex_);
  // Returns a copy taken under the lock.
  return ops_;
}

std::vector<RecordedOp> MemoryBackend::ops_of(const WindowLabel& label) const {
  std::vector<RecordedOp> out;
  for (const RecordedOp& op : ops()) {
    if (op.label == label) out.push_back(op);
  }
  return out;
}

void MemoryBackend::clear_ops() {
  std::lock_guard lock(mutex_);
  ops_.clear();
}

// Clears deliveries for every window.
void MemoryBackend::clear_deliveries() { deliveries_.clear(); }

std::vector<Json> MemoryBackend::deliveries(const WindowLabel& webview) const {
  const auto it = deliveries_.find(webview);
  return it == deliveries_.end() ? std::vector<Json>{} : it->second;
}

// ---- page side ----

std::string MemoryBackend::run_key(const WindowLabel& label) const {
  // Empty when the window is unknown, its init script does not parse, or it carries no "key".
  const WindowState* w = window(label);
  if (w == nullptr) return {};
  const auto init = parse_init_data(w->setup.init_script);
  return init ? init->value("key", std::string()) : std::string();
}

void MemoryBackend::send_raw(const WindowLabel& window, std::string_view text, bool local) {
  // The window serves as both labels of the origin; local is passed through unchanged.
  if (host_) host_->on_page_message(PageOrigin{window, window, local}, text);
}

std::uint64_t MemoryBackend::send_request(const WindowLabel& window, std::string cmd,
                                          const Json& args, bool local) {
  // Each request takes two ids, callback for success and callback + 1 for errors; if
  // next_callback_ is 7, the request carries 7 and 8 and the next one starts at 9.
  const std::uint64_t callback = next_callback_;
  next_callback_ += 2;
  // In the bridge's order: slots and key before the arguments.
  nlohmann::ordered_json request;
  request["callback"] = callback;
  request["error"] = callback + 1;
  request["key"] = run_key(window);
  request["cmd"] = std::move(cmd);
  // Re-parsed through text to convert Json into the ordered type.
  request["args"] = nlohmann::ordered_json::parse(args.dump());
  send_raw(window, request.dump(), local);
  return callback;
}

std::optional<Json> MemoryBackend::answer(const WindowLabel& webview,
                                          std::uint64_t callback) const {
  // The first delivery whose callback matches either id decides: the success id wraps its payload
  // as "ok", the error id as "err".
  for (const Json& m : deliveries(webview)) {
    if (!m.contains("callback")) continue;
    if (m["callback"] == callback) return Json{{"ok", m["payload"]}};
    if (m["callback"] == callback + 1) return Json{{"err", m["payload"]}};
  }
  return std::nullopt;
}

std::optional<Json> MemoryBackend::await_answer(const WindowLabel& webview, std::uint64_t callback,
                                                std::chrono::milliseconds timeout) {
  // The outcome of pump_until is ignored; the answer is looked up once more and nullopt means none
  // arrived in time.
  pump_until([&] { return answer(webview, callback).has_value(); }, timeout);
  return answer(webview, callback);
}

}  // namespace shell::testing
