#pragma once
// A fake host, a driver that scripts a running back end from a second thread, and small X
// helpers that read windows the way other programs see them.
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "shell/core/backend.hpp"

namespace gtk_test {

using namespace std::chrono_literals;

// The test page: reports that it loaded, and echoes every delivered message back.
extern const char* const kTestPage;
extern const char* const kEchoBridge;

struct PageMessage {
  shell::PageOrigin origin;
  shell::Json body;  // null when the text was not JSON
  std::string text;
};

struct WindowEventRecord {
  shell::WindowLabel label;
  shell::WindowEventKind kind;
};

// Every call comes on the loop thread; the readers take copies from any thread.
class FakeHost final : public shell::BackendHost {
 public:
  FakeHost();
  void on_page_message(const shell::PageOrigin& from, std::string_view text) override;
  void on_window_event(const shell::WindowLabel& label, shell::WindowEvent& event) override;
  shell::Result<shell::AssetResponse> serve_asset(std::string_view path) override;
  void on_page_stopped(const shell::WindowLabel& webview) override;

  void set_asset(std::string path, shell::AssetResponse response);
  void prevent_close_of(shell::WindowLabel label);

  std::vector<PageMessage> messages() const;
  // Messages whose JSON body has "kind" equal to `kind`.
  std::vector<PageMessage> messages_of(std::string_view kind) const;
  std::vector<WindowEventRecord> events() const;
  std::vector<std::string> requested_paths() const;
  std::vector<shell::WindowLabel> stopped_pages() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, shell::AssetResponse> assets_;
  std::set<shell::WindowLabel> prevented_;
  std::vector<PageMessage> messages_;
  std::vector<WindowEventRecord> events_;
  std::vector<std::string> paths_;
  std::vector<shell::WindowLabel> stopped_;
};

shell::AssetResponse html(std::string body);

// Points XDG_DATA_HOME and XDG_CACHE_HOME at a new empty folder; returns it.
std::string use_fresh_profile();

// Runs the loop of `backend` on this thread while `script` runs on a driver thread; the loop
// ends when the script returns. Returns the loop's exit code.
// The waits' ceilings only bound a hang: a web process started beside other work, under the
// sanitizers, can take tens of seconds.
class Driver {
 public:
  explicit Driver(shell::Backend& backend) : backend_(backend) {}
  int run(const std::function<void(Driver&)>& script);
  // Runs `step` on the loop thread and waits for it; false when it did not run in time.
  bool on_loop(const std::function<void()>& step, std::chrono::milliseconds timeout = 60s);
  // Checks `done` (on the driver thread) until it holds: again at once when the host hears from
  // the back end, else at an interval growing to `longest_pause` (what it reads may be outside
  // the program: another process, the display).
  bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = 60s,
                  std::chrono::milliseconds longest_pause = 100ms);
  shell::Backend& backend() { return backend_; }

 private:
  shell::Backend& backend_;
};

shell::WindowSpec spec_for(shell::WindowLabel label, std::string page = "index.html");
shell::PageSetup echo_setup();

// Runs a shell command; its standard output.
std::string run_command(const std::string& command);

struct XGeometry {
  int x = 0, y = 0, width = 0, height = 0;
};
// The X window whose name is exactly `title`, as xdotool finds it. Its walk of the tree can
// miss a window while other clients come and go: poll for one, or check a found one by id.
std::optional<unsigned long> find_x_window(const std::string& title);
// The same among shown windows only: a search by name can also meet an unmapped window of that
// name first (under openbox).
std::optional<unsigned long> find_shown_x_window(const std::string& title);
std::optional<XGeometry> x_geometry(unsigned long window);
// xprop's line for one property of the window.
std::string x_property(unsigned long window, const std::string& property);
// What a window manager sends for the title-bar close button or Alt+F4.
void send_delete_request(unsigned long window);

// Children of this process with that command name (e.g. the web processes).
std::vector<int> child_processes(const std::string& command_name);

}  // namespace gtk_test
