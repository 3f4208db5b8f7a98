#pragma once
// The seam between the platform-neutral core and a desktop back end (GTK/WebKitGTK, or the
// in-memory one for tests). Only back ends include platform headers.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/base/asset_response.hpp"
#include "shell/base/error.hpp"
#include "shell/base/types.hpp"
#include "shell/services/services.hpp"

namespace shell {

// What the core offers the back end. Every call comes on the event-loop thread.
class BackendHost {
 public:
  virtual ~BackendHost() = default;
  // A raw message posted by a page's bridge script (JSON text, untrusted).
  virtual void on_page_message(const PageOrigin& from, std::string_view text) = 0;
  // CloseRequested may be prevented by the handler; Destroyed is reported once per window.
  virtual void on_window_event(const WindowLabel& label, WindowEvent& event) = 0;
  // The web view started a new document (a reload, or a load after its web process ended):
  // whatever the previous document registered is gone with it.
  virtual void on_page_loaded(const WindowLabel& webview) { (void)webview; }
  // The web view's process ended too often: its page stays down, a notice in its place, until
  // it is reloaded (by hand, or by itself after a quiet while).
  virtual void on_page_stopped(const WindowLabel& webview) { (void)webview; }
  // A request to the program's own origin; `path` is the URL path without query or fragment.
  virtual Result<AssetResponse> serve_asset(std::string_view path) = 0;
};

// The notice shown in place of a page that stopped, and told to the user.
inline constexpr std::string_view kPageStoppedText =
    "L'affichage de Brelmora s'est arrêté plusieurs fois.";

// What the back end must give a web view when it creates it.
struct PageSetup {
  // Document-start script: the bridge with the per-run key and the labels. It expects the back
  // end to have defined `window.__BRELMORA_POST__(text)` before it runs.
  std::string init_script;
  std::optional<RgbaImage> icon;  // default window icon
};

class Backend {
 public:
  virtual ~Backend() = default;

  virtual void attach(BackendHost& host) = 0;
  // Opens what windows need (the display, the web profile) on the thread that becomes the
  // event-loop thread. AppBuilder::build calls it after the single-instance check, so that a
  // start that hands over needs no display. Once opened, a second call does nothing.
  virtual Result<void> open() = 0;

  // Event loop. post() may be called from any thread: FIFO, never blocks; false when the loop is
  // gone. Tasks run on the event-loop thread.
  virtual bool post(std::function<void()> task) = 0;
  virtual bool is_loop_thread() const = 0;
  // Runs the loop on the calling thread; `on_ready` runs on it once the loop is running.
  // Returns the exit code given to quit().
  virtual int run(std::function<void()> on_ready) = 0;
  virtual void quit(int exit_code) = 0;

  // Windows and web views; event-loop thread only.
  virtual Result<void> create_window(const WindowSpec& spec, const PageSetup& setup) = 0;
  virtual Result<void> apply(const WindowLabel& label, const WindowOperation& op) = 0;
  virtual std::optional<Monitor> current_monitor(const WindowLabel& label) = 0;
  virtual WindowPlacement placement(const WindowLabel& label) {
    (void)label;
    return WindowPlacement::Position;
  }
  // Hands a JSON message to the page of that web view (the bridge's receive()); dropped quietly
  // when the web view is gone.
  virtual void deliver(const WindowLabel& webview, const Json& message) = 0;

  // Free bytes on the file system of the web profile (where the pages' storage lives); none
  // when it cannot be told.
  virtual std::optional<std::uint64_t> profile_free_bytes() const { return std::nullopt; }

  virtual NotificationService& notifications() = 0;
  virtual TrayService& tray() = 0;
  virtual SingleInstanceService& single_instance() = 0;
};

// Creates the desktop back end this build links (GTK here), opened. Fails with a display text
// when the desktop cannot be reached.
Result<std::unique_ptr<Backend>> make_default_backend();
// The same, not opened yet: what the program's start gives AppBuilder::build.
Result<std::unique_ptr<Backend>> make_default_backend_unopened();

}  // namespace shell
