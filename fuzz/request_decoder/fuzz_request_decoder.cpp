// Arbitrary bytes as a page request from "main" never crash the entry and never reach the page
// of another window. Inputs starting with 'K' carry the real per-run key in place of "$KEY", so
// that the fuzzer gets past the key check; "$R" markers are expanded (fuzz/expand_repeats.hpp),
// so that small inputs reach past the size and depth bounds of a request.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "fuzz/expand_repeats.hpp"
#include "shell/core/application.hpp"
#include "shell/core/async.hpp"
#include "shell/core/core.hpp"
#include "shell/testing/memory_backend.hpp"

// The pool, inline: the fuzzer's requests start no task, so order is kept all the same.
namespace shell {
void spawn_task(std::function<void()> task) { task(); }
void run_to_completion(const std::function<void()>& task) { task(); }
void sleep_thread(std::chrono::nanoseconds) {}
}  // namespace shell

namespace {

struct World {
  shell::testing::MemoryBackend* backend = nullptr;
  std::shared_ptr<shell::Core> core;
};

World& world() {
  static World* w = [] {
    auto* made = new World();
    shell::AppConfig config;
    config.identifier = "fuzz";
    shell::Grant grant;
    grant.windows.push_back(*shell::WindowPattern::compile("main"));
    for (const char* key : {"plugin:event|listen", "plugin:event|unlisten", "plugin:event|emit",
                            "plugin:window|close"}) {
      config.capability.resolved.allowed[key].push_back(grant);
    }
    auto backend = std::make_unique<shell::testing::MemoryBackend>();
    made->backend = backend.get();
    shell::AppBuilder builder = shell::AppBuilder::with_defaults();
    builder.on_window_event([](const shell::Window& w, shell::WindowEvent& e) {
      if (e.kind() == shell::WindowEventKind::CloseRequested && w.label() == "main") {
        e.prevent_close();
      }
    });
    builder.invoke_handler([](const shell::ApplicationHandle&, shell::PageCommand&& c) {
      if (c.name() != "echo") return false;
      c.resolve(c.args());
      return true;
    });
    auto app = builder.build(std::move(config), std::move(backend));
    if (!app) std::abort();
    made->core = shell::core_of(app->handle());
    for (const char* label : {"main", "other"}) {
      shell::WindowSpec spec;
      spec.label = label;
      if (!made->core->create_window_now(spec)) std::abort();
    }
    // "other" listens for everything a request could emit to, to catch leaks of answers only.
    return made;
  }();
  return *w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  World& w = world();
  std::string text(reinterpret_cast<const char*>(data), size);
  if (!text.empty() && text.front() == 'K') {
    const std::string key = w.backend->run_key("main");
    for (auto at = text.find("$KEY"); at != std::string::npos; at = text.find("$KEY", at)) {
      text.replace(at, 4, key);
    }
    text.erase(0, 1);
  }
  text = fuzz::expand_repeats(text);
  const auto before = w.backend->deliveries("other").size();
  w.backend->send_raw("main", text);
  w.backend->run_pending();
  for (const auto& m : w.backend->deliveries("other")) {
    if (m.contains("callback")) std::abort();  // an answer went to another window
  }
  if (w.backend->deliveries("other").size() < before) std::abort();
  // What one input left behind is not kept for the next.
  w.backend->clear_deliveries();
  w.backend->clear_ops();
  return 0;
}
