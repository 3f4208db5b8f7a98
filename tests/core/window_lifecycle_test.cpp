// Windows being created, closed and created again: no operation is lost while a window is made,
// and a handle or a task of a closed window never reaches the next one of its label.
#include <gmock/gmock.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "app_fixture.hpp"
#include "commands/raise_window.hpp"
#include "main/window_handlers.hpp"
#include "shell/core/async.hpp"

namespace brelmora::testing {
namespace {

using ::testing::ElementsAre;

class WindowLifecycle : public AppFixture {
 protected:
  // Builds the window from another thread, as a command task does: its creation waits in the
  // loop's queue when this returns.
  shell::Window build_elsewhere(const std::string& label) {
    std::optional<shell::Window> built;
    std::thread([&] {
      auto window = handle().window_builder(label, "index.html").visible(false).build();
      ASSERT_TRUE(window) << window.error().text();
      built = std::move(*window);
    }).join();
    EXPECT_TRUE(built);
    EXPECT_FALSE(backend->exists(label));  // not made yet
    return *built;
  }
};

TEST_F(WindowLifecycle, RaisesOfOneWindowAreMergedWhileOneIsOnItsWay) {
  open("ambra-prompt");
  backend->clear_ops();
  const auto prompt = handle().get_window("ambra-prompt");
  ASSERT_TRUE(prompt);
  // From many threads while the loop is busy elsewhere: the first raise waits in its queue.
  constexpr int kRaises = 200;
  std::atomic<int> returned = 0;
  std::vector<std::jthread> raisers;
  for (int i = 0; i < kRaises; ++i) {
    raisers.emplace_back([&] {
      raise_window(*prompt);
      ++returned;
    });
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (returned < kRaises - 1 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  EXPECT_EQ(returned, kRaises - 1) << "raises waited for the one on its way";
  ASSERT_TRUE(backend->pump_until([&] { return returned == kRaises; }));
  raisers.clear();
  EXPECT_THAT(op_names(backend->ops()), ElementsAre("ambra-prompt:unminimize", "ambra-prompt:show",
                                                    "ambra-prompt:set_focus"));
  // Once it is carried out, the next raise is a raise of its own.
  backend->clear_ops();
  std::atomic<bool> again = false;
  std::jthread next([&] {
    raise_window(*prompt);
    again = true;
  });
  ASSERT_TRUE(backend->pump_until([&] { return again.load(); }));
  EXPECT_EQ(backend->ops().size(), 3u);
}

TEST_F(WindowLifecycle, AStoppedMainPageBringsTheWindowBackAndTellsTheUser) {
  backend->user_close("main");  // hidden, as closing it does
  backend->set_minimized("main", true);
  backend->clear_ops();
  core->on_page_stopped("main");
  EXPECT_THAT(op_names(backend->ops()),
              ElementsAre("main:unminimize", "main:show", "main:set_focus"));
  EXPECT_TRUE(backend->window("main")->visible);
  const auto shown = backend->notification_service().shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, "Brelmora");
  EXPECT_EQ(shown[0].body, "L'affichage de Brelmora s'est arrêté plusieurs fois.");

  // Another window's page (the prompt's) stopping asks for nothing.
  open("ambra-prompt");
  backend->clear_ops();
  core->on_page_stopped("ambra-prompt");
  EXPECT_TRUE(backend->ops().empty());
  EXPECT_EQ(backend->notification_service().shown().size(), 1u);
}

TEST_F(WindowLifecycle, OperationsSentWhileAWindowIsMadeFollowItsCreation) {
  struct Case {
    const char* name;
    std::function<void()> act;  // on the loop thread, before the creation ran
    std::vector<std::string> ops;
    bool exists_after;
  };
  const Case cases[] = {
      {"the page closes it",
       [this] {
         const Json answer = call("main", "plugin:window|close", {{"label", "ambra-prompt"}});
         EXPECT_EQ(answer, (Json{{"ok", nullptr}}));
       },
       {"ambra-prompt:create", "ambra-prompt:close", "ambra-prompt:destroyed"},
       false},
      {"the tray raises it",
       [this] { raise_window(handle(), "ambra-prompt"); },
       {"ambra-prompt:create", "ambra-prompt:unminimize", "ambra-prompt:show",
        "ambra-prompt:set_focus"},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    backend->clear_ops();
    // Queued after the creation is queued, but carried out on the loop before it runs: the
    // call below answers on the loop without running queued tasks first.
    const shell::Window prompt = build_elsewhere("ambra-prompt");
    c.act();
    backend->run_pending();  // the creation, and whatever it carries out
    std::vector<std::string> seen;
    for (const auto& op : backend->ops_of("ambra-prompt")) seen.push_back(op.label + ":" + op.what);
    EXPECT_EQ(seen, c.ops);
    EXPECT_EQ(backend->exists("ambra-prompt"), c.exists_after);
    if (backend->exists("ambra-prompt")) backend->user_close("ambra-prompt");
    EXPECT_FALSE(prompt.send_window_operation(shell::WindowOperation::show()));
  }
}

TEST_F(WindowLifecycle, AHandleOfAClosedWindowDoesNotReachTheNextOne) {
  open("ambra-prompt");
  const auto first = handle().get_window("ambra-prompt");
  ASSERT_TRUE(first);
  backend->user_close("ambra-prompt");
  open("ambra-prompt");
  backend->clear_ops();
  EXPECT_FALSE(first->send_window_operation(shell::WindowOperation::hide()));
  EXPECT_FALSE(first->send_window_operation(shell::WindowOperation::close()));
  backend->set_default_monitor(monitor(1920, 1080, 1.0));
  const auto answer = first->current_monitor();
  ASSERT_TRUE(answer);
  EXPECT_FALSE(*answer);
  backend->run_pending();
  EXPECT_TRUE(backend->ops_of("ambra-prompt").empty());
  EXPECT_TRUE(backend->exists("ambra-prompt"));
}

TEST_F(WindowLifecycle, ALateAnswerOfAClosedPromptLeavesTheNextPromptOpen) {
  // Every pool worker is held, so the answer's task runs only after its prompt was replaced.
  const unsigned workers = std::max(1u, std::thread::hardware_concurrency());
  std::mutex m;
  std::condition_variable cv;
  bool release = false;
  unsigned held = 0;
  for (unsigned i = 0; i < workers; ++i) {
    shell::spawn_task([&] {
      std::unique_lock lock(m);
      ++held;
      cv.notify_all();
      cv.wait(lock, [&] { return release; });
    });
  }
  {
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return held == workers; });
  }
  listen("main", "record-checkin");
  open("ambra-prompt");
  const auto id = backend->send_request("ambra-prompt", "record_checkin", {{"status", "ignore"}});
  backend->user_close("ambra-prompt");
  open("ambra-prompt");
  backend->clear_ops();
  {
    std::lock_guard lock(m);
    release = true;
  }
  cv.notify_all();
  // The event still goes out; the new prompt stays.
  ASSERT_TRUE(backend->pump_until([&] { return !events_seen("main").empty(); }));
  backend->pump_until([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_FALSE(backend->answer("ambra-prompt", id));  // the asking page is gone
  EXPECT_TRUE(backend->exists("ambra-prompt"));
  EXPECT_TRUE(backend->ops_of("ambra-prompt").empty());
}

TEST_F(WindowLifecycle, APreventedCloseOfMainThatCannotHideIsLogged) {
  backend->fail_apply("the window is going");
  ::testing::internal::CaptureStdout();
  backend->user_close("main");
  const std::string log = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(log, "[Brelmora] ⚠️ Fenêtre principale non masquée : the window is going\n");
  EXPECT_TRUE(backend->exists("main"));
}

TEST(AppExit, TheCoreOutlivesTasksThatEndAfterTheLoop) {
  auto config = config::build_app_context();
  ASSERT_TRUE(config);
  auto owned = std::make_unique<MemoryBackend>();
  MemoryBackend* backend = owned.get();
  backend->quit_when_idle(true);
  auto app = configure_app_builder().build(std::move(*config), std::move(owned));
  ASSERT_TRUE(app);
  std::weak_ptr<shell::Core> weak = shell::core_of(app->handle());
  std::mutex m;
  std::condition_variable cv;
  bool loop_ended = false, task_done = false;
  shell::spawn_task([&, keep = app->handle()]() mutable {
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return loop_ended; });
    lock.unlock();
    keep = shell::ApplicationHandle(nullptr);  // the last owner, on a pool thread
    lock.lock();
    task_done = true;
    cv.notify_all();
  });
  EXPECT_EQ(app->run(), 0);
  app = std::unexpected(shell::Error("gone"));
  {
    std::unique_lock lock(m);
    loop_ended = true;
    cv.notify_all();
    cv.wait(lock, [&] { return task_done; });
  }
  // Not torn down on the pool thread: it stays until the process ends.
  EXPECT_FALSE(weak.expired());
  (void)backend;
}

}  // namespace
}  // namespace brelmora::testing
