// Window, WindowBuilder and ApplicationHandle: the program's view of the core.
#include "shell/core/application.hpp"

#include <cstdlib>

#include "shell/core/core.hpp"
#include "shell/core/log.hpp"

namespace shell {

// ---- Window ----

Window::Window(std::shared_ptr<Core> core, WindowLabel label, std::uint64_t generation)
    : core_(std::move(core)), label_(std::move(label)), generation_(generation) {}

ApplicationHandle Window::app() const { return ApplicationHandle(core_); }

// The generation check rejects a handle whose window was closed, even when a new window now has
// the same label. On the loop thread the operation's own result is returned. From any other thread
// the call returns success once the task is posted. A later failure is only logged, and only if
// the window still exists then.
Result<void> Window::send_window_operation(const WindowOperation& op) const {
  if (core_->window_generation(label_) != generation_) return fail("window not found: " + label_);
  Core* core = core_.get();  // the back end owns its queue, so the core outlives its tasks
  if (core->backend().is_loop_thread())
    return core->apply_window_operation(label_, generation_, op);
  if (!core->backend().post([core, label = label_, g = generation_, op] {
        core->apply_window_operation_logged(label, g, op);
      })) {
    return fail("the event loop is gone");
  }
  return {};
}

// Waits for the loop thread's answer. The answer is none while the window is not yet created or is
// gone, because that is what window_monitor returns.
Result<std::optional<Monitor>> Window::current_monitor() const {
  Core* core = core_.get();
  return core->query<std::optional<Monitor>>(
      [core, label = label_, g = generation_] { return core->window_monitor(label, g); });
}

// The outer error means the query itself failed. The inner optional carries the creation error
// that creation_outcome reported for this generation.
Result<void> Window::created() const {
  Core* core = core_.get();
  auto outcome = core->query<std::optional<Error>>(
      [core, label = label_, g = generation_]() -> std::optional<Error> {
        auto created = core->creation_outcome(label, g);
        if (created) return std::nullopt;
        return created.error();
      });
  if (!outcome) return std::unexpected(outcome.error());
  // A creation failure is returned as an error even though the failed window has already been
  // unregistered.
  if (*outcome) return std::unexpected(**outcome);
  return {};
}

// Unlike the other queries, this one asks the back end by label only, without comparing the
// generation.
Result<WindowPlacement> Window::placement() const {
  Core* core = core_.get();
  return core->query<WindowPlacement>(
      [core, label = label_] { return core->backend().placement(label); });
}

// ---- WindowBuilder ----

WindowBuilder::WindowBuilder(std::shared_ptr<Core> core, WindowLabel label, std::string page)
    : core_(std::move(core)) {
  // Every field not given here keeps its WindowSpec default, for example 800 by 600 with the
  // desktop choosing the position.
  spec_.label = std::move(label);
  spec_.page = std::move(page);
}

WindowBuilder& WindowBuilder::title(std::string title) {
  spec_.title = std::move(title);
  return *this;
}
WindowBuilder& WindowBuilder::inner_size(double width, double height) {
  spec_.width = width;
  spec_.height = height;
  return *this;
}
WindowBuilder& WindowBuilder::position(double x, double y) {
  spec_.x = x;
  spec_.y = y;
  return *this;
}
WindowBuilder& WindowBuilder::resizable(bool v) {
  spec_.resizable = v;
  return *this;
}
WindowBuilder& WindowBuilder::minimizable(bool v) {
  spec_.minimizable = v;
  return *this;
}
WindowBuilder& WindowBuilder::maximizable(bool v) {
  spec_.maximizable = v;
  return *this;
}
WindowBuilder& WindowBuilder::closable(bool v) {
  spec_.closable = v;
  return *this;
}
WindowBuilder& WindowBuilder::maximized(bool v) {
  spec_.maximized = v;
  return *this;
}
WindowBuilder& WindowBuilder::visible(bool v) {
  spec_.visible = v;
  return *this;
}
WindowBuilder& WindowBuilder::focused(bool v) {
  spec_.focused = v;
  return *this;
}
WindowBuilder& WindowBuilder::transparent(bool v) {
  spec_.transparent = v;
  return *this;
}
WindowBuilder& WindowBuilder::decorations(bool v) {
  spec_.decorated = v;
  return *this;
}
WindowBuilder& WindowBuilder::always_on_top(bool v) {
  spec_.always_on_top = v;
  // Turning always-on-top on clears always-on-bottom. Turning it off leaves always-on-bottom as it
  // was.
  if (v) spec_.always_on_bottom = false;
  return *this;
}
WindowBuilder& WindowBuilder::overlay(bool v) {
  spec_.overlay = v;
  return *this;
}
WindowBuilder& WindowBuilder::skip_taskbar(bool v) {
  spec_.skip_taskbar = v;
  return *this;
}

// The label is registered before anything is posted, so a duplicate label fails here,
// synchronously. The returned Window may exist before its native window does. Operations sent to
// it in the meantime wait in the registry's pending list.
Result<Window> WindowBuilder::build() {
  auto generation = core_->register_window(spec_);
  if (!generation) return std::unexpected(generation.error());
  Core* core = core_.get();
  if (core->backend().is_loop_thread()) {
    auto created = core->create_registered_window(spec_, *generation);
    if (!created) return std::unexpected(created.error());
  } else if (!core->backend().post([core, spec = spec_, g = *generation] {
               // The builder's caller is gone on; it learns of it through Window::created().
               log_if_failed("Fenêtre " + spec.label + " non créée",
                             core->create_registered_window(spec, g));
             })) {
    // Unregistering frees the label again when the task could not be queued. The generation is
    // passed so that only this registration is removed.
    core->unregister_window(spec_.label, *generation);
    return fail("the event loop is gone");
  }
  return Window(core_, spec_.label, *generation);
}

// ---- ApplicationHandle ----

ApplicationHandle::ApplicationHandle(std::shared_ptr<Core> core) : core_(std::move(core)) {}

// The handle is bound to whichever generation holds the label right now.
std::optional<Window> ApplicationHandle::get_window(std::string_view label) const {
  const auto generation = core_->window_generation(label);
  if (!generation) return std::nullopt;
  return Window(core_, WindowLabel(label), *generation);
}

std::optional<Window> ApplicationHandle::calling_window(const PageCommand& command) const {
  const PageOrigin& from = command.origin();
  // Gives none when the sending window was closed or replaced after the request arrived, because
  // the generations then differ.
  if (core_->window_generation(from.window) != from.generation) return std::nullopt;
  return Window(core_, from.window, from.generation);
}

WindowBuilder ApplicationHandle::window_builder(WindowLabel label, std::string page) const {
  return WindowBuilder(core_, std::move(label), std::move(page));
}

Result<void> ApplicationHandle::emit_event(std::string_view name, const Json& payload) const {
  return core_->emit(name, payload);
}

std::optional<bool> ApplicationHandle::profile_has_room() const {
  const auto free = core_->backend().profile_free_bytes();
  if (!free) return std::nullopt;
  // The threshold is 1 MiB. For example, 512 KiB free gives false, and 2 MiB free gives true.
  return *free >= kProfileReserveBytes;
}

Result<void> ApplicationHandle::show_notification(std::string title, std::string body,
                                                  const std::string& sound) const {
  return core_->show_notification(std::move(title), std::move(body), sound);
}

TrayService& ApplicationHandle::tray() const { return core_->backend().tray(); }

// The quit is posted rather than run directly, so tasks already queued run first. The call returns
// at once, even on the loop thread.
void ApplicationHandle::exit_application(int code) const {
  Backend* backend = &core_->backend();
  if (!backend->post([backend, code] { backend->quit(code); })) {
    // The loop is gone: nothing is left to clean up on it.
    std::exit(code);
  }
}

const AppConfig& ApplicationHandle::config() const { return core_->config(); }

WeakApplicationHandle ApplicationHandle::weak() const { return WeakApplicationHandle(core_); }

// Gives none once every strong holder of the core has released it.
std::optional<ApplicationHandle> WeakApplicationHandle::lock() const {
  auto core = core_.lock();
  if (!core) return std::nullopt;
  return ApplicationHandle(std::move(core));
}

const std::shared_ptr<Core>& core_of(const ApplicationHandle& app) noexcept { return app.core_; }

}  // namespace shell
