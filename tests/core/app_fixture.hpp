#pragma once
// A running application on the in-memory back end: the program's own handlers, the built-in
// configuration, the window "main" created; the test thread is the event-loop thread.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "config/app_context.hpp"
#include "main/run_application.hpp"
#include "shell/core/core.hpp"
#include "shell/testing/memory_backend.hpp"

namespace brelmora::testing {

using shell::Json;
using shell::testing::MemoryBackend;
using shell::testing::RecordedOp;

class AppFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    auto config = config::build_app_context();
    ASSERT_TRUE(config) << config.error().text();
    auto owned = std::make_unique<MemoryBackend>();
    backend = owned.get();
    auto app = configure_app_builder().build(std::move(*config), std::move(owned));
    ASSERT_TRUE(app) << app.error().text();
    application = std::make_unique<shell::Application>(std::move(*app));
    core = shell::core_of(application->handle());
    if (with_main) {
      ASSERT_TRUE(core->create_window_now(config::main_window_spec()));
    }
    backend->clear_ops();
  }

  void TearDown() override {
    // Let stray tasks finish before the back end goes.
    backend->pump_until([] { return false; }, std::chrono::milliseconds(20));
  }

  shell::ApplicationHandle handle() const { return application->handle(); }

  // Sends a request from `window` and waits for its answer ({"ok": v} or {"err": text}).
  Json call(const std::string& window, const std::string& cmd, Json args = Json::object()) {
    const auto id = backend->send_request(window, cmd, std::move(args));
    auto answer = backend->await_answer(window, id);
    return answer ? *answer : Json("no answer");
  }

  // Opens a window as the commands would, on the loop thread.
  void open(const std::string& label) {
    ASSERT_TRUE(handle().window_builder(label, "index.html").visible(true).build());
  }

  // Registers a listener for `event` in the page of `window`; returns the event id.
  std::uint64_t listen(const std::string& window, const std::string& event,
                       std::uint64_t handler = 7) {
    const Json answer =
        call(window, "plugin:event|listen",
             {{"event", event}, {"target", {{"kind", "Any"}}}, {"handler", handler}});
    EXPECT_TRUE(answer.contains("ok")) << answer.dump();
    return answer.contains("ok") ? answer["ok"].get<std::uint64_t>() : 0;
  }

  // What each listener of the page heard, one entry per listener called:
  // {event, id, handler, payload}.
  std::vector<Json> events_seen(const std::string& window) const {
    std::vector<Json> out;
    for (const Json& m : backend->deliveries(window)) {
      if (!m.contains("event")) continue;
      for (const Json& l : m["listeners"]) {
        out.push_back(
            {{"event", m["event"]}, {"id", l[0]}, {"handler", l[1]}, {"payload", m["payload"]}});
      }
    }
    return out;
  }

  bool with_main = true;
  MemoryBackend* backend = nullptr;
  std::unique_ptr<shell::Application> application;
  std::shared_ptr<shell::Core> core;
};

inline shell::Monitor monitor(std::uint32_t w, std::uint32_t h, double scale, std::int32_t x = 0) {
  shell::Monitor m;
  m.width = w;
  m.height = h;
  m.scale_factor = scale;
  m.x = x;
  return m;
}

inline std::vector<std::string> op_names(const std::vector<RecordedOp>& ops) {
  std::vector<std::string> out;
  for (const auto& op : ops) out.push_back(op.label + ":" + op.what);
  return out;
}

}  // namespace brelmora::testing
