#include "shell/gtk/gtk_backend.hpp"

#include <gtk/gtk.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>

#include "shell/core/fatal.hpp"
#include "shell/core/line_write.hpp"
#include "shell/gtk/display_session.hpp"
#include "shell/gtk/fatal_dialog.hpp"
#include "shell/gtk/profile_folder.hpp"
#include "shell/gtk/services_gtk.hpp"

namespace shell::gtk {

namespace {

bool valid_size(double value) { return std::isfinite(value) && value >= 1 && value <= 1e5; }

}  // namespace

Result<std::unique_ptr<GtkBackend>> GtkBackend::create(const GtkBackendOptions& options) {
  std::unique_ptr<GtkBackend> backend(new GtkBackend());
  backend->options_ = options;
  set_fatal_notice(&show_fatal_dialog);
  backend->single_instance_ = make_single_instance_service();
  if (!backend->single_instance_) return fail("the desktop services could not be created");
  return backend;
}

Result<void> GtkBackend::open() {
  if (opened_) return {};
  // WebKit's memory-pressure monitor is a thread polling the system's memory every few
  // seconds, about a third of what the program costs while hidden; its pages are small.
  // WebKit reads this once, when its first context starts (a value the user set stays).
  setenv("WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR", "1", 0);
  // The pages are drawn without compositing (the policy below), so WebKit's DMA-BUF renderer is
  // never used; left on, it makes the first settings object set up EGL (Mesa and LLVM, about
  // 150 ms here) before the web process is even started. Off, that set-up waits for the first
  // window and runs while the web process starts. A value the user set stays.
  setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
  // The Wayland app_id whatever the executable is called: the desktop entry's name.
  g_set_prgname(kApplicationId);
  choose_display_backend();
  if (!gtk_init_check(nullptr, nullptr))
    return fail(
        "cannot open the display: GTK could not be initialised (DISPLAY or "
        "WAYLAND_DISPLAY unset or unreachable)");
  settle_display_session();
  if (auto made = create_private_folder(options_.profile_folder); !made)
    return std::unexpected(made.error());
  if (auto made = create_private_folder(options_.cache_folder); !made)
    return std::unexpected(made.error());

  loop_thread_ = std::this_thread::get_id();
  data_manager_.reset(webkit_website_data_manager_new(
      "base-data-directory", options_.profile_folder.c_str(), "base-cache-directory",
      options_.cache_folder.c_str(), nullptr));
  context_.reset(webkit_web_context_new_with_website_data_manager(data_manager_.get()));
  serve_ = [this](std::string_view path) -> Result<AssetResponse> {
    if (host_ == nullptr) return fail("no host serves the program's files");
    return host_->serve_asset(path);
  };
  register_app_scheme(context_.get(), serve_);

  settings_.reset(webkit_settings_new());
  // With neither, WebKit's own console is seen by nobody: the pages' lines reach standard error
  // through the script that page_script.cpp puts in front of every page, which skips it.
  webkit_settings_set_enable_developer_extras(settings_.get(), FALSE);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings_.get(), FALSE);
  // The pages are plain documents: drawn in software without compositing they look the same,
  // and the program then keeps no GL context and no compositor in its processes, which cost
  // about 130 MiB and twice the CPU of an idle dashboard.
  webkit_settings_set_hardware_acceleration_policy(settings_.get(),
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

  notifications_ = make_notification_service();
  tray_ = make_tray_service();
  if (!notifications_ || !tray_) return fail("the desktop services could not be created");
  opened_ = true;
  return {};
}

GtkBackend::~GtkBackend() {
  queue_.close();
  // Windows go without reports: the host may be gone already.
  windows_.clear();
}

void GtkBackend::attach(BackendHost& host) { host_ = &host; }

bool GtkBackend::post(std::function<void()> task) { return queue_.post(std::move(task)); }

bool GtkBackend::is_loop_thread() const {
  return loop_thread_.load() == std::this_thread::get_id();
}

int GtkBackend::run(std::function<void()> on_ready) {
  if (ran_) return exit_code_.load();
  ran_ = true;
  loop_thread_ = std::this_thread::get_id();
  if (on_ready) {
    struct Ready {
      GtkBackend* backend;
      std::function<void()> step;
    };
    g_idle_add_full(
        G_PRIORITY_HIGH,
        [](gpointer data) -> gboolean {
          auto* ready = static_cast<Ready*>(data);
          if (!ready->backend->quit_requested_.load()) run_guarded(ready->step, "start-up step");
          return G_SOURCE_REMOVE;
        },
        new Ready{this, std::move(on_ready)},
        [](gpointer data) { delete static_cast<Ready*>(data); });
  }
  // Iterating by hand keeps a quit() that comes before the loop spins from being lost.
  while (!quit_requested_.load()) g_main_context_iteration(nullptr, TRUE);
  queue_.close();
  // Released here, on the loop thread, without reports: nothing is dispatched any more.
  windows_.clear();
  creation_order_.clear();
  return exit_code_.load();
}

void GtkBackend::quit(int exit_code) {
  exit_code_ = exit_code;
  quit_requested_ = true;
  g_main_context_wakeup(nullptr);
}

WebKitWebView* GtkBackend::process_peer() const {
  // The oldest window's web view (the main one) hosts every later page.
  for (const auto& label : creation_order_) {
    if (auto it = windows_.find(label); it != windows_.end() && it->second->view() != nullptr)
      return it->second->view();
  }
  return nullptr;
}

Result<void> GtkBackend::create_window(const WindowSpec& spec, const PageSetup& setup) {
  if (spec.label.empty()) return fail("a window needs a label");
  if (windows_.contains(spec.label))
    return fail("a window with the label " + spec.label + " already exists");
  if (!valid_size(spec.width) || !valid_size(spec.height))
    return fail("invalid size for the window " + spec.label);
  const WebViewShared shared{context_.get(), settings_.get(), process_peer(), quiet_retry_,
                             crash_window_};
  auto window =
      std::make_unique<WebWindow>(spec, setup, shared, static_cast<WebWindowObserver&>(*this));
  WebWindow& made = *window;
  windows_.emplace(spec.label, std::move(window));
  creation_order_.push_back(spec.label);
  made.show_initially();
  return {};
}

Result<void> GtkBackend::apply(const WindowLabel& label, const WindowOperation& op) {
  auto it = windows_.find(label);
  if (it == windows_.end()) return fail("no window with the label " + label);
  if (op.kind == WindowOperationKind::Close) {
    request_close(label);
    return {};
  }
  return it->second->apply(op);
}

std::optional<Monitor> GtkBackend::current_monitor(const WindowLabel& label) {
  auto it = windows_.find(label);
  if (it == windows_.end()) return std::nullopt;
  return it->second->current_monitor();
}

WindowPlacement GtkBackend::placement(const WindowLabel& label) {
  auto it = windows_.find(label);
  if (it == windows_.end()) return WindowPlacement::Position;
  return it->second->placement();
}

void GtkBackend::deliver(const WindowLabel& webview, const Json& message) {
  if (auto it = windows_.find(webview); it != windows_.end()) it->second->deliver(message);
}

void GtkBackend::request_close(const WindowLabel& label) {
  // A handler that closes its own window again while deciding changes nothing.
  if (!closing_.insert(label).second) return;
  WindowEvent event(WindowEventKind::CloseRequested);
  if (host_ != nullptr) host_->on_window_event(label, event);
  closing_.erase(label);
  if (event.close_prevented()) return;
  // The handler may have destroyed it meanwhile.
  if (auto it = windows_.find(label); it != windows_.end()) it->second->destroy();
}

void GtkBackend::close_requested(const WindowLabel& label) { request_close(label); }

void GtkBackend::destroyed(const WindowLabel& label) {
  auto it = windows_.find(label);
  if (it == windows_.end()) return;
  // Kept until the report is made: this runs inside the window's own signal handler.
  std::unique_ptr<WebWindow> gone = std::move(it->second);
  windows_.erase(it);
  std::erase(creation_order_, label);
  WindowEvent event(WindowEventKind::Destroyed);
  if (host_ != nullptr) host_->on_window_event(label, event);
}

void GtkBackend::page_loaded(const WindowLabel& label) {
  if (host_ != nullptr) host_->on_page_loaded(label);
}

std::optional<std::uint64_t> GtkBackend::profile_free_bytes() const {
  struct statvfs fs {};
  if (options_.profile_folder.empty() || ::statvfs(options_.profile_folder.c_str(), &fs) != 0)
    return std::nullopt;
  return static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
}

void GtkBackend::page_stopped(const WindowLabel& label) {
  if (host_ != nullptr) host_->on_page_stopped(label);
}

void GtkBackend::page_message(const WindowLabel& label, std::string_view text, bool local) {
  if (host_ == nullptr) return;
  host_->on_page_message(PageOrigin{label, label, local}, text);
}

}  // namespace shell::gtk
