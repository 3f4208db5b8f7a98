/*
 * Core holds the window registry, keyed by label and guarded by one mutex. Each entry has a
 * generation number, a created flag, the operations queued before creation, and the page's event
 * listeners. A window is first registered, which reserves the label and a new generation. It is
 * then created on the loop thread, which replays its queued operations in order. Window handles
 * carry the generation, so a handle never reaches a later window that reuses the label. Events and
 * answers to pages go through run_on_loop and reach the back end once per web view. Window events
 * and page stops reported to the core update the registry or bring the main window back with a
 * notification.
 */
#include "shell/core/core.hpp"

#include "shell/assets/assets.hpp"
#include "shell/core/async.hpp"
#include "shell/core/log.hpp"
#include "shell/protocol/page_bridge.hpp"
#include "shell/services/notification_rules.hpp"

namespace shell {

Core::Core(AppConfig config, std::unique_ptr<Backend> backend, CoreHandlers handlers,
           std::string run_key, Result<std::string> executable_path)
    : config_(std::move(config)),
      backend_(std::move(backend)),
      handlers_(std::move(handlers)),
      run_key_(std::move(run_key)),
      executable_path_(std::move(executable_path)) {
  // Attaching happens last, once every member has been initialised.
  backend_->attach(*this);
}

Core::~Core() = default;

// On the loop thread the task has already finished when this returns. From any other thread, false
// means the post failed because the loop is gone.
bool Core::run_on_loop(std::function<void()> task) {
  if (backend_->is_loop_thread()) {
    task();
    return true;
  }
  return backend_->post(std::move(task));
}

// ---- window registry ----

Result<std::uint64_t> Core::register_window(const WindowSpec& spec) {
  // An empty label is rejected before the lock is taken.
  if (spec.label.empty()) return fail("a window label cannot be empty");
  std::lock_guard lock(mutex_);
  if (registry_.contains(spec.label)) {
    return fail("a window with label `" + spec.label + "` already exists");
  }
  // Every registration takes a new number, so a reused label never gets back the generation of an
  // earlier window.
  const std::uint64_t generation = next_generation_++;
  registry_.emplace(spec.label, Registered{generation, false, {}, {}});
  return generation;
}

void Core::unregister_window(const WindowLabel& label, std::uint64_t generation) {
  std::lock_guard lock(mutex_);
  const auto it = registry_.find(label);
  // Erases only a matching generation, so a stale unregister cannot remove a newer window with the
  // same label.
  if (it != registry_.end() && it->second.generation == generation) registry_.erase(it);
}

bool Core::has_window(std::string_view label) const {
  std::lock_guard lock(mutex_);
  return registry_.contains(label);
}

std::optional<std::uint64_t> Core::window_generation(std::string_view label) const {
  std::lock_guard lock(mutex_);
  const auto it = registry_.find(label);
  if (it == registry_.end()) return std::nullopt;
  return it->second.generation;
}

std::string Core::init_script_for(const WindowLabel& window, const WindowLabel& webview) const {
  return make_init_script(run_key_, window, webview);
}

Result<void> Core::create_registered_window(const WindowSpec& spec, std::uint64_t generation) {
  // Between posting and running, the window may have been unregistered or replaced, so the
  // generation is checked again.
  if (window_generation(spec.label) != generation) return fail("window not found: " + spec.label);
  PageSetup setup;
  setup.init_script = init_script_for(spec.label, spec.label);
  if (!config_.default_window_icon.pixels.empty()) setup.icon = config_.default_window_icon;
  auto created = backend_->create_window(spec, setup);
  if (!created) {
    {
      std::lock_guard lock(mutex_);
      // The failure is recorded before unregistering, so created() reports this error rather than
      // "window not found". A later failure for the same label overwrites it.
      failed_creations_.insert_or_assign(spec.label, std::pair(generation, created.error()));
    }
    unregister_window(spec.label, generation);  // its queued operations go with it
    return created;
  }
  // What was sent while the window was being made follows, in order; from here on the
  // operations are carried out at once.
  std::vector<WindowOperation> pending;
  {
    std::lock_guard lock(mutex_);
    failed_creations_.erase(spec.label);
    const auto it = registry_.find(spec.label);
    // If the window was removed while it was being made, its queued operations are dropped and
    // creation still counts as successful.
    if (it == registry_.end() || it->second.generation != generation) return created;
    it->second.created = true;
    pending.swap(it->second.pending);
  }
  // Applied outside the lock, because apply_window_operation takes the same non-recursive mutex.
  for (const WindowOperation& op : pending)
    apply_window_operation_logged(spec.label, generation, op);
  return created;
}

// Recorded failures are checked first. For example, generation 3 failed, and the label was
// re-registered as generation 4 whose creation has not finished yet. Asking about 3 then gives 3's
// error, while asking about 4 gives success.
Result<void> Core::creation_outcome(const WindowLabel& label, std::uint64_t generation) const {
  std::lock_guard lock(mutex_);
  if (const auto failed = failed_creations_.find(label);
      failed != failed_creations_.end() && failed->second.first == generation) {
    return std::unexpected(failed->second.second);
  }
  if (const auto it = registry_.find(label);
      it != registry_.end() && it->second.generation == generation) {
    return {};
  }
  return fail("window not found: " + label);
}

namespace {
std::string_view operation_name(WindowOperationKind kind) {
  switch (kind) {
    case WindowOperationKind::Unminimize:
      return "unminimize";
    case WindowOperationKind::Minimize:
      return "minimize";
    case WindowOperationKind::Show:
      return "show";
    case WindowOperationKind::Hide:
      return "hide";
    case WindowOperationKind::Close:
      return "close";
    case WindowOperationKind::SetPosition:
      return "set_position";
    case WindowOperationKind::SetFocus:
      return "set_focus";
  }
  // Reached only for values outside the listed enumerators, so the log line always has a name.
  return "?";
}
}  // namespace

void Core::apply_window_operation_logged(const WindowLabel& label, std::uint64_t generation,
                                         const WindowOperation& op) {
  const auto applied = apply_window_operation(label, generation, op);
  // Failures are logged only while the same window still exists, so operations on a window closed
  // meanwhile fail silently.
  if (!applied && window_generation(label) == generation) {
    log_failure("Opération " + std::string(operation_name(op.kind)) + " non appliquée à " + label,
                applied.error());
  }
}

Result<void> Core::apply_window_operation(const WindowLabel& label, std::uint64_t generation,
                                          const WindowOperation& op) {
  {
    std::lock_guard lock(mutex_);
    const auto it = registry_.find(label);
    if (it == registry_.end() || it->second.generation != generation) {
      return fail("window not found: " + label);
    }
    // Before creation the operation is stored and success is reported. create_registered_window
    // applies it afterwards.
    if (!it->second.created) {
      it->second.pending.push_back(op);
      return {};
    }
  }
  // The back end is called outside the lock.
  return backend_->apply(label, op);
}

std::optional<Monitor> Core::window_monitor(const WindowLabel& label, std::uint64_t generation) {
  {
    std::lock_guard lock(mutex_);
    const auto it = registry_.find(label);
    // Gives none before creation finishes, as well as for a stale or unknown window.
    if (it == registry_.end() || it->second.generation != generation || !it->second.created) {
      return std::nullopt;
    }
  }
  return backend_->current_monitor(label);
}

Result<void> Core::create_window_now(const WindowSpec& spec) {
  auto generation = register_window(spec);
  if (!generation) return std::unexpected(generation.error());
  return create_registered_window(spec, *generation);
}

// ---- events ----

Result<void> Core::emit(std::string_view name, Json payload) {
  // The name is checked on the calling thread, so a bad name fails synchronously before anything
  // is queued.
  if (!is_valid_event_name(name)) {
    return fail("invalid event name `" + std::string(name) +
                "`: only letters, digits, '-', '/', ':' and '_' are allowed");
  }
  if (!run_on_loop([this, n = std::string(name), payload = std::move(payload)] {
        deliver_event(n, payload);
      })) {
    return fail("the event loop is gone");
  }
  return {};
}

void Core::deliver_event(const std::string& name, const Json& payload) {
  // One delivery per listening web view, whatever the number of its listeners.
  std::vector<std::pair<WindowLabel, Json>> messages;
  {
    std::lock_guard lock(mutex_);
    // Listeners are matched by exact name. For example, two matching listeners in one web view and
    // one in another give two deliveries, the first with two [id, handler] pairs.
    for (const auto& [webview, entry] : registry_) {
      Json listeners = Json::array();
      for (const PageListener& l : entry.listeners) {
        if (l.event == name) listeners.push_back(Json::array({l.id, l.handler}));
      }
      if (listeners.empty()) continue;
      messages.emplace_back(
          webview,
          Json{{"event", name}, {"payload", payload}, {"listeners", std::move(listeners)}});
    }
  }
  // Delivered after the lock is released.
  for (const auto& [webview, message] : messages) backend_->deliver(webview, message);
}

// ---- answers ----

void Core::answer(const WindowLabel& webview, std::uint64_t generation, std::uint64_t slot,
                  Json payload) {
  // The result of run_on_loop is not looked at, so an answer given after the loop is gone is lost.
  run_on_loop([this, webview, generation, slot, payload = std::move(payload)]() mutable {
    // A late answer for a web view that is gone (or was replaced by a new window of the same
    // label) is dropped.
    if (window_generation(webview) != generation) return;
    backend_->deliver(webview, Json{{"callback", slot}, {"payload", std::move(payload)}});
  });
}

// ---- window events ----

void Core::on_window_event(const WindowLabel& label, WindowEvent& event) {
  const auto generation = window_generation(label);
  // The handler is skipped for labels no longer registered. It runs before a Destroyed entry is
  // erased, so it can still reach the window. Because it receives the event by reference, it can
  // prevent a close.
  if (handlers_.on_window_event && generation)
    handlers_.on_window_event(Window(shared_from_this(), label, *generation), event);
  if (event.kind() == WindowEventKind::Destroyed) {
    // Drops the web view's listeners with it.
    std::lock_guard lock(mutex_);
    // Erases by label whatever the generation, which also drops queued operations and listeners.
    registry_.erase(label);
  }
}

void Core::on_page_loaded(const WindowLabel& webview) {
  // The new document registers its own listeners; the old ones have no handler left.
  std::lock_guard lock(mutex_);
  // Entries whose label is not registered are left alone.
  if (auto it = registry_.find(webview); it != registry_.end()) it->second.listeners.clear();
}

// ---- assets ----

Result<AssetResponse> Core::serve_asset(std::string_view path) {
  // Without an asset table, every path is reported as not found.
  if (config_.assets == nullptr) return fail("asset not found: " + std::string(path));
  return shell::serve_asset(*config_.assets, path, "brelmora://localhost");
}

// ---- notifications ----

void Core::on_page_stopped(const WindowLabel& webview) {
  // Reminders come from the first window's page (the main one): with it down the user must be
  // told, even when the window was hidden, or nothing would say why no prompt comes.
  if (config_.windows.empty() || config_.windows.front().label != webview) return;
  // The window is unminimized, shown and focused, in that order. Each failure is logged on its own
  // and does not stop the next step.
  if (const auto generation = window_generation(webview)) {
    const Window window(shared_from_this(), webview, *generation);
    for (const WindowOperation& op :
         {WindowOperation::unminimize(), WindowOperation::show(), WindowOperation::set_focus()}) {
      log_if_failed("Fenêtre " + webview + " non ramenée au premier plan",
                    window.send_window_operation(op));
    }
  }
  // Sent even when the window is no longer registered.
  log_if_failed("Notification de page arrêtée non envoyée",
                show_notification(config_.display_name, std::string(kPageStoppedText), ""));
}

Result<void> Core::show_notification(std::string title, std::string body,
                                     const std::string& sound) {
  // The two checks run in order: the service must be enabled, then the executable path must have
  // been determined.
  if (!handlers_.notifications) return fail("the desktop-notification service is not enabled");
  if (!executable_path_) return std::unexpected(executable_path_.error());
  Notification notification{std::move(title),
                            std::move(body),
                            notification_sound(sound),
                            notification_identity(*executable_path_, config_.identifier),
                            config_.display_name,
                            config_.identifier,
                            std::nullopt};
  // The default icon is attached only when it has pixels.
  if (!config_.default_window_icon.pixels.empty()) notification.image = config_.default_window_icon;
  // Not waited for, and its outcome is not reported.
  backend_->notifications().submit(notification);
  return {};
}

}  // namespace shell
