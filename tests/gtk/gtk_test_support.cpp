/*
 * Implements the test host, the driver and the X helpers declared beside it. The host's callbacks
 * record messages, window events, asset requests and stopped pages under one mutex, and each page
 * message or window event also bumps a process-wide activity counter and wakes its condition
 * variable. Driver::wait_until reads that counter before each check and sleeps until it changes or
 * a growing pause runs out, so a test wakes as soon as the back end reports something. The X
 * helpers shell out to xdotool, xwininfo and xprop through run_command and parse their text, while
 * send_delete_request and child_processes use Xlib and /proc directly.
 */
#include "gtk_test_support.hpp"

#include <dirent.h>
#include <gtest/gtest.h>

// After gtest: Xlib defines macros such as None.
#include <X11/Xlib.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

namespace gtk_test {

// Posts a "loaded" report at once; only with the hash #/fetch does it also fetch one served asset
// and one missing path, posting status, type and body, or the error text, for each.
const char* const kTestPage = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"><title>probe</title></head><body><script>
const post = (value) => window.__BRELMORA_POST__(JSON.stringify(value));
post({ kind: "loaded", href: location.href, origin: location.origin });
if (location.hash === "#/fetch") {
  fetch("/data.json?q=1#part").then(async (r) => post({
    kind: "fetched", status: r.status, type: r.headers.get("content-type"),
    body: await r.text() }))
    .catch((e) => post({ kind: "fetch-error", text: String(e) }));
  fetch("/missing").then(async (r) => post({ kind: "missing", status: r.status, body: await r.text() }))
    .catch((e) => post({ kind: "fetch-error", text: String(e) }));
}
</script></body></html>
)HTML";

// Installs the receive hook on the page: each delivered message is wrapped in an object of kind
// "echo" and posted back, so a test can compare what it delivered with what the page got.
const char* const kEchoBridge = R"JS(
window.__BRELMORA_INTERNALS__ = {
  receive(message) {
    window.__BRELMORA_POST__(JSON.stringify({ kind: "echo", message }));
  },
};
)JS";

namespace {

// Counts what any host heard, so that waits wake on it instead of on the clock.
struct Activity {
  std::mutex mutex;
  std::condition_variable changed;
  // Only ever grows; wait_until compares it with the value read before a check, so a change that
  // comes during the check is not missed.
  std::uint64_t count = 0;
};

// A function-local static, so every host and every driver in the process share one counter, built
// on first use.
Activity& activity() {
  static Activity shared;
  return shared;
}

void note_activity() {
  auto& a = activity();
  {
    std::lock_guard lock(a.mutex);
    ++a.count;
  }
  // Notified after the lock is released, so woken waiters can take the mutex at once.
  a.changed.notify_all();
}

}  // namespace

// Every host starts with the test page at /index.html; tests replace it with set_asset.
FakeHost::FakeHost() { set_asset("/index.html", html(kTestPage)); }

void FakeHost::on_page_message(const shell::PageOrigin& from, std::string_view text) {
  // Parsed without exceptions: text that is not JSON comes back discarded and is stored as null,
  // while the raw text is kept either way.
  PageMessage message{from, shell::Json::parse(text, nullptr, false), std::string(text)};
  if (message.body.is_discarded()) message.body = nullptr;
  {
    std::lock_guard lock(mutex_);
    messages_.push_back(std::move(message));
  }
  note_activity();
}

void FakeHost::on_window_event(const shell::WindowLabel& label, shell::WindowEvent& event) {
  {
    std::lock_guard lock(mutex_);
    events_.push_back({label, event.kind()});
    // Only a close request for a label registered through prevent_close_of is refused; other
    // events are only recorded.
    if (event.kind() == shell::WindowEventKind::CloseRequested && prevented_.contains(label))
      event.prevent_close();
  }
  note_activity();
}

shell::Result<shell::AssetResponse> FakeHost::serve_asset(std::string_view path) {
  std::lock_guard lock(mutex_);
  // The path is recorded as it arrived, before an empty path or "/" is mapped to /index.html.
  paths_.emplace_back(path);
  std::string key(path);
  if (key.empty() || key == "/") key = "/index.html";
  auto it = assets_.find(key);
  // This text is what page_channel_test expects as the body of the page's 404.
  if (it == assets_.end()) return shell::fail("asset not found: " + key);
  return it->second;
}

void FakeHost::set_asset(std::string path, shell::AssetResponse response) {
  std::lock_guard lock(mutex_);
  assets_[std::move(path)] = std::move(response);
}

void FakeHost::prevent_close_of(shell::WindowLabel label) {
  std::lock_guard lock(mutex_);
  prevented_.insert(std::move(label));
}

std::vector<PageMessage> FakeHost::messages() const {
  std::lock_guard lock(mutex_);
  return messages_;
}

std::vector<PageMessage> FakeHost::messages_of(std::string_view kind) const {
  std::vector<PageMessage> found;
  // Filters a copy taken under the lock, so the mutex is not held here; value() yields "" when
  // "kind" is absent, so such bodies never match a non-empty kind.
  for (auto& message : messages()) {
    if (message.body.is_object() && message.body.value("kind", "") == kind)
      found.push_back(message);
  }
  return found;
}

std::vector<WindowEventRecord> FakeHost::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

// Unlike messages and window events this does not bump the activity counter, so a wait on it
// relies on the timed pauses.
void FakeHost::on_page_stopped(const shell::WindowLabel& webview) {
  std::lock_guard lock(mutex_);
  stopped_.push_back(webview);
}

std::vector<shell::WindowLabel> FakeHost::stopped_pages() const {
  std::lock_guard lock(mutex_);
  return stopped_;
}

std::vector<std::string> FakeHost::requested_paths() const {
  std::lock_guard lock(mutex_);
  return paths_;
}

// The allow-origin header is needed because the scheme's requests are checked for CORS even from
// the page's own origin.
shell::AssetResponse html(std::string body) {
  return {
      200, "text/html", std::move(body), {{"Access-Control-Allow-Origin", "brelmora://localhost"}}};
}

std::string use_fresh_profile() {
  const char* base = std::getenv("BRELMORA_TEST_TMP");
  // mkdtemp replaces the six X's in place, so pattern then holds the created folder's path.
  std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/gtk-profile.XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
  // Overwrites earlier values so a back end made after this call uses the new folder; the data and
  // cache subfolders are not created here.
  setenv("XDG_DATA_HOME", (pattern + "/data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (pattern + "/cache").c_str(), 1);
  return pattern;
}

int Driver::run(const std::function<void(Driver&)>& script) {
  std::thread driver;
  // The script thread is started from the callback given to run and joined after run returns; the
  // script ends the loop itself through quit(0).
  const int code = backend_.run([&] {
    driver = std::thread([&] {
      script(*this);
      backend_.quit(0);
    });
  });
  // Not joinable when run returned without calling the callback, so no thread was started.
  if (driver.joinable()) driver.join();
  return code;
}

bool Driver::on_loop(const std::function<void()>& step, std::chrono::milliseconds timeout) {
  // The promise is shared with the posted closure, so a step that runs after on_loop has timed out
  // still sets a value that is alive.
  auto done = std::make_shared<std::promise<void>>();
  auto future = done->get_future();
  if (!backend_.post([step, done] {
        step();
        done->set_value();
      }))
    return false;
  // A timeout does not cancel the step; it may still run on the loop later.
  return future.wait_for(timeout) == std::future_status::ready;
}

bool Driver::wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout,
                        std::chrono::milliseconds longest_pause) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  auto& a = activity();
  // Many checks run xdotool or xwininfo: polled every few milliseconds for a minute they would
  // load the machine they wait for.
  auto pause = std::min<std::chrono::milliseconds>(10ms, longest_pause);
  while (std::chrono::steady_clock::now() < end) {
    // The count is read before done() runs, so activity arriving during the check makes the wait
    // below return at once.
    std::uint64_t seen = 0;
    {
      std::lock_guard lock(a.mutex);
      seen = a.count;
    }
    if (done()) return true;
    std::unique_lock lock(a.mutex);
    // Wakes on a count change, the pause's end or the deadline, whichever comes first; the
    // predicate also absorbs spurious wakeups.
    a.changed.wait_until(lock, std::min(end, std::chrono::steady_clock::now() + pause),
                         [&] { return a.count != seen; });
    // With the defaults the pauses run 10, 15, 22, 33, 49, 73 and then 100 ms for good.
    pause = std::min(pause * 3 / 2, longest_pause);
  }
  // One last check after the deadline, so a condition that became true during the final sleep
  // still counts.
  return done();
}

shell::WindowSpec spec_for(shell::WindowLabel label, std::string page) {
  shell::WindowSpec spec;
  // Must come before the move below, which leaves label unspecified.
  spec.title = "test " + label;
  spec.label = std::move(label);
  spec.page = std::move(page);
  return spec;
}

shell::PageSetup echo_setup() { return {kEchoBridge, std::nullopt}; }

std::string run_command(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  // A command that cannot start yields empty output, like one that prints nothing; the exit status
  // is dropped.
  if (pipe == nullptr) return output;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  pclose(pipe);
  return output;
}

std::optional<unsigned long> find_x_window(const std::string& title) {
  // The title goes into the pattern between ^ and $, so only an exact name matches; head keeps the
  // first id.
  const std::string out =
      run_command("xdotool search --name '^" + title + "$' 2>/dev/null | head -n 1");
  if (out.empty()) return std::nullopt;
  return std::stoul(out);
}

// xdotool dies of an X error when a window goes while it searches, printing nothing: a window
// found is taken at once, none found only when three searches agree.
std::optional<unsigned long> find_shown_x_window(const std::string& title) {
  // Three searches back to back with no pause; the first non-empty output wins.
  for (int tries = 0; tries < 3; ++tries) {
    const std::string out = run_command("xdotool search --onlyvisible --name '^" + title +
                                        "$' 2>/dev/null | head -n 1");
    if (!out.empty()) return std::stoul(out);
  }
  return std::nullopt;
}

std::optional<XGeometry> x_geometry(unsigned long window) {
  std::istringstream out(run_command("xwininfo -id " + std::to_string(window) + " 2>/dev/null"));
  XGeometry g;
  int found = 0;
  for (std::string line; std::getline(out, line);) {
    // Every line is tried against all four keys; stoi skips the spaces after a key and reads the
    // number.
    auto read = [&](const char* key, int& into) {
      if (auto at = line.find(key); at != std::string::npos) {
        into = std::stoi(line.substr(at + std::string(key).size()));
        ++found;
      }
    };
    read("Absolute upper-left X:", g.x);
    read("Absolute upper-left Y:", g.y);
    read("Width:", g.width);
    read("Height:", g.height);
  }
  // All four values must be seen; a vanished window makes xwininfo print nothing, giving nullopt.
  if (found != 4) return std::nullopt;
  return g;
}

std::string x_property(unsigned long window, const std::string& property) {
  return run_command("xprop -id " + std::to_string(window) + " " + property + " 2>/dev/null");
}

void send_delete_request(unsigned long window) {
  // Its own short-lived connection, flushed before closing so the event has left first.
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the event goes to the client that created the window.
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
  XCloseDisplay(display);
}

std::vector<int> child_processes(const std::string& command_name) {
  std::vector<int> found;
  const int self = getpid();
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return found;
  while (dirent* entry = readdir(proc)) {
    // Non-numeric entries of /proc give 0 from atoi and are skipped.
    const int pid = std::atoi(entry->d_name);
    if (pid <= 0) continue;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    // A process that ended after readdir has no readable stat and is skipped.
    if (!std::getline(stat, line)) continue;
    const auto open = line.find('(');
    // The name lies between the first '(' and the last ')', since it may itself hold parentheses
    // or spaces.
    const auto close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    const std::string name = line.substr(open + 1, close - open - 1);
    // close + 2 skips the ')' and the space; state and parent pid follow.
    std::istringstream rest(line.substr(close + 2));
    std::string state;
    int parent = 0;
    rest >> state >> parent;
    // A killed child that is not reaped yet is no process any more.
    if (parent == self && name == command_name && state != "Z") found.push_back(pid);
  }
  closedir(proc);
  return found;
}

}  // namespace gtk_test
