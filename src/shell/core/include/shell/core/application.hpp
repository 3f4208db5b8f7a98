#pragma once
// The window shell as the program sees it: the application builder, the running application
// and the cloneable ApplicationHandle through which every command and handler works.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/base/error.hpp"
#include "shell/base/types.hpp"
#include "shell/core/app_config.hpp"
#include "shell/core/backend.hpp"
#include "shell/protocol/page_protocol.hpp"
#include "shell/services/services.hpp"

namespace shell {

class Core;  // the shared application state (registry, listeners, key, back end)
class ApplicationHandle;
class WeakApplicationHandle;

// A registered window, addressed by label and bound to that one window: once it is closed, a
// later window of the same label is another window, which this handle does not reach.
// Operations are queued to the event-loop thread from any other thread and carried out at once
// on it; on it, those sent while the window is still being created follow its creation.
class Window {
 public:
  Window(std::shared_ptr<Core> core, WindowLabel label, std::uint64_t generation);
  const WindowLabel& label() const noexcept { return label_; }
  std::uint64_t generation() const noexcept { return generation_; }
  ApplicationHandle app() const;
  Result<void> send_window_operation(const WindowOperation& op) const;
  // Waits for the event-loop thread's answer (answers at once on it).
  Result<std::optional<Monitor>> current_monitor() const;
  // How a position sent to it is carried out; waits like current_monitor.
  Result<WindowPlacement> placement() const;
  // Waits until the creation the builder queued has been carried out: its error when it
  // failed (it is in the log too), "window not found" once the window is gone.
  Result<void> created() const;

 private:
  std::shared_ptr<Core> core_;
  WindowLabel label_;
  std::uint64_t generation_;
};

class WindowBuilder {
 public:
  WindowBuilder(std::shared_ptr<Core> core, WindowLabel label, std::string page);
  WindowBuilder& title(std::string title);
  WindowBuilder& inner_size(double width, double height);
  WindowBuilder& position(double x, double y);
  WindowBuilder& resizable(bool v);
  WindowBuilder& minimizable(bool v);
  WindowBuilder& maximizable(bool v);
  WindowBuilder& closable(bool v);
  WindowBuilder& maximized(bool v);
  WindowBuilder& visible(bool v);
  WindowBuilder& focused(bool v);
  WindowBuilder& transparent(bool v);
  WindowBuilder& decorations(bool v);
  WindowBuilder& always_on_top(bool v);
  WindowBuilder& overlay(bool v);
  WindowBuilder& skip_taskbar(bool v);
  const WindowSpec& spec() const noexcept { return spec_; }
  // Registers the label and queues the creation to the event-loop thread without waiting
  // (carried out at once on it). Fails when the label is taken.
  Result<Window> build();

 private:
  std::shared_ptr<Core> core_;
  WindowSpec spec_;
};

// Below this many free bytes the web profile's file system counts as full: the web engine drops
// a write it has no room for without telling the page.
inline constexpr std::uint64_t kProfileReserveBytes = 1024 * 1024;

class ApplicationHandle {
 public:
  explicit ApplicationHandle(std::shared_ptr<Core> core);
  std::optional<Window> get_window(std::string_view label) const;
  // The window whose page sent `command`, while that very window exists.
  std::optional<Window> calling_window(const PageCommand& command) const;
  WindowBuilder window_builder(WindowLabel label, std::string page) const;
  // Checks the name, then delivers to every web view listening for it.
  Result<void> emit_event(std::string_view name, const Json& payload) const;
  // Shows a desktop notification: applies the identity and sound rules, sends it without
  // waiting for the server, fails only when the executable's path could not be determined.
  Result<void> show_notification(std::string title, std::string body,
                                 const std::string& sound) const;
  TrayService& tray() const;
  // Whether the web profile's file system has room for the pages' next writes (none: unknown).
  std::optional<bool> profile_has_room() const;
  void exit_application(int code) const;
  const AppConfig& config() const;
  // A handle that does not keep the application alive.
  WeakApplicationHandle weak() const;

 private:
  friend const std::shared_ptr<Core>& core_of(const ApplicationHandle& app) noexcept;
  std::shared_ptr<Core> core_;
};

// Reaches the application only while it exists: what the callbacks the application itself
// holds (the tray's handlers) keep, so that they do not keep it alive.
class WeakApplicationHandle {
 public:
  std::optional<ApplicationHandle> lock() const;

 private:
  friend class ApplicationHandle;
  explicit WeakApplicationHandle(std::weak_ptr<Core> core) : core_(std::move(core)) {}
  std::weak_ptr<Core> core_;
};

// Handler of the program's own commands: true when the name is one of them and its task has
// been started. Called on the event-loop thread.
using CommandHandler = std::function<bool(const ApplicationHandle&, PageCommand&&)>;
using SecondInstanceHandler =
    std::function<void(const ApplicationHandle&, std::vector<std::string> args, std::string cwd)>;
using WindowEventHandler = std::function<void(const Window&, WindowEvent&)>;
using SetupStep = std::function<Result<void>(const ApplicationHandle&)>;
using FirstStartCheck = std::function<bool(const std::vector<std::string>& args)>;

class Application;

class AppBuilder {
 public:
  static AppBuilder with_defaults();
  // `go_on_alone`, when given, is asked with this start's arguments when no other instance
  // runs, before any display is opened: false ends the start there with exit code 0.
  AppBuilder& single_instance(SecondInstanceHandler on_second_instance,
                              FirstStartCheck go_on_alone = {});
  AppBuilder& on_window_event(WindowEventHandler handler);
  AppBuilder& notifications();
  AppBuilder& setup(SetupStep step);
  AppBuilder& invoke_handler(CommandHandler handler);
  // Creates the back end and starts the services in registration order. A second start that
  // handed over to the running instance ends the process here with exit code 0.
  Result<Application> build(AppConfig config, std::unique_ptr<Backend> backend);
  // The registrations made so far, in order ("single-instance", "window-event",
  // "notifications", "setup", "invoke-handler").
  const std::vector<std::string>& registrations() const noexcept { return registrations_; }

 private:
  std::vector<std::string> registrations_;
  SecondInstanceHandler on_second_instance_;
  WindowEventHandler on_window_event_;
  SetupStep setup_;
  CommandHandler invoke_handler_;
  FirstStartCheck go_on_alone_;
  bool single_instance_ = false;
  bool notifications_ = false;
};

class Application {
 public:
  explicit Application(std::shared_ptr<Core> core);
  ApplicationHandle handle() const;
  // Runs the loop: creates the windows of AppConfig, runs the set-up step, dispatches until
  // exit. A window or set-up failure is fatal (exit code 101). Returns the exit code.
  int run();

 private:
  std::shared_ptr<Core> core_;
};

}  // namespace shell
