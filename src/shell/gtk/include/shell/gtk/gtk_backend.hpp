#pragma once
// The Linux back end: GTK 3 main loop, one WebKitGTK web context with a persistent profile,
// one GtkWindow + WebKitWebView per window, and the desktop services.
#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "shell/core/backend.hpp"
#include "shell/gtk/app_scheme.hpp"
#include "shell/gtk/gobject_ref.hpp"
#include "shell/gtk/task_queue.hpp"
#include "shell/gtk/web_window.hpp"

namespace shell::gtk {

struct GtkBackendOptions {
  std::string profile_folder;  // persistent website data
  std::string cache_folder;
};

class GtkBackend final : public Backend, private WebWindowObserver {
 public:
  // Touches neither the display nor the profile: open() does, on the thread that becomes the
  // event-loop thread.
  static Result<std::unique_ptr<GtkBackend>> create(const GtkBackendOptions& options);
  ~GtkBackend() override;

  Result<void> open() override;

  void attach(BackendHost& host) override;
  bool post(std::function<void()> task) override;
  bool is_loop_thread() const override;
  int run(std::function<void()> on_ready) override;
  void quit(int exit_code) override;

  Result<void> create_window(const WindowSpec& spec, const PageSetup& setup) override;
  Result<void> apply(const WindowLabel& label, const WindowOperation& op) override;
  std::optional<Monitor> current_monitor(const WindowLabel& label) override;
  WindowPlacement placement(const WindowLabel& label) override;
  void deliver(const WindowLabel& webview, const Json& message) override;

  std::optional<std::uint64_t> profile_free_bytes() const override;
  NotificationService& notifications() override { return *notifications_; }
  TrayService& tray() override { return *tray_; }
  SingleInstanceService& single_instance() override { return *single_instance_; }

  // For tests: how long a page that stays down waits before it is tried again by itself.
  void set_quiet_retry(std::chrono::milliseconds wait) { quiet_retry_ = wait; }
  // How long a window's crashes count towards leaving its page down (CrashBackoff::kWindow).
  void set_crash_window(std::chrono::milliseconds window) { crash_window_ = window; }

 private:
  GtkBackend() = default;

  void close_requested(const WindowLabel& label) override;
  void destroyed(const WindowLabel& label) override;
  void page_message(const WindowLabel& label, std::string_view text, bool local) override;
  void page_loaded(const WindowLabel& label) override;
  void page_stopped(const WindowLabel& label) override;
  // Same path for the title bar and for a Close operation.
  void request_close(const WindowLabel& label);
  WebKitWebView* process_peer() const;

  BackendHost* host_ = nullptr;
  TaskQueue queue_;
  std::atomic<std::thread::id> loop_thread_{};
  std::atomic<bool> quit_requested_{false};
  std::atomic<int> exit_code_{0};
  bool ran_ = false;
  bool opened_ = false;
  std::chrono::milliseconds quiet_retry_ = CrashBackoff::kQuietRetry;
  std::chrono::milliseconds crash_window_ = CrashBackoff::kWindow;
  GtkBackendOptions options_;

  AssetServer serve_;
  GObjectRef<WebKitWebsiteDataManager> data_manager_;
  GObjectRef<WebKitWebContext> context_;
  GObjectRef<WebKitSettings> settings_;
  std::map<WindowLabel, std::unique_ptr<WebWindow>> windows_;
  std::vector<WindowLabel> creation_order_;
  std::set<WindowLabel> closing_;  // close requests being decided

  std::unique_ptr<NotificationService> notifications_;
  std::unique_ptr<TrayService> tray_;
  std::unique_ptr<SingleInstanceService> single_instance_;
};

}  // namespace shell::gtk
