// Start-up: the registrations, the context thread, the build and the run, with each failure.
#include <gmock/gmock.h>

#include "app_fixture.hpp"

namespace brelmora::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ExitedWithCode;

// Seams that start as the real program does, on the in-memory back end; `tune` adjusts it.
StartupSeams memory_seams(std::function<void(MemoryBackend&)> tune = {}) {
  StartupSeams seams;
  // The back end is made inside the seam, so every run_application call gets a new in-memory back
  // end.
  seams.make_backend = [tune]() -> shell::Result<std::unique_ptr<shell::Backend>> {
    auto backend = std::make_unique<MemoryBackend>();
    // With quit_when_idle set, the run can end on its own once its tasks are done.
    backend->quit_when_idle(true);
    // tune runs before the back end is handed over, so the tasks it posts and the failures it sets
    // are in place from the start.
    if (tune) tune(*backend);
    return backend;
  };
  seams.run_on_context_thread = &run_on_8mib_thread;
  seams.build_record = &config::build_app_context;
  return seams;
}

class Startup : public ::testing::Test {
 protected:
  // The threadsafe style starts the test binary again for each death test instead of forking a
  // process that already runs threads.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(Startup, RegistersEachHandlerOnceInOrder) {
  // These five handlers are registered, each once and in exactly this order.
  EXPECT_THAT(
      configure_app_builder().registrations(),
      ElementsAre("single-instance", "window-event", "notifications", "setup", "invoke-handler"));
}

TEST_F(Startup, RunsToTheExitCodeWithMainAndTray) {
  std::vector<std::string> ops;
  std::size_t icons = 0;
  bool main_shown = false;
  // The posted task runs on the loop after start-up. Choosing "quit" from the tray ends the run,
  // which must return 0.
  const int code = run_application(memory_seams([&](MemoryBackend& b) {
    // The loop's first task after the ready step: look around, then quit from the tray menu.
    b.post([&] {
      ops = op_names(b.ops());
      icons = b.tray_service().icons().size();
      const auto& spec = b.window("main")->spec;
      main_shown = spec.visible && spec.focused && spec.decorated && spec.resizable;
      b.tray_service().choose("quit");
    });
  }));
  EXPECT_EQ(code, 0);
  // Start-up creates the main window and no other.
  EXPECT_THAT(ops, ElementsAre("main:create"));
  EXPECT_EQ(icons, 1u);
  EXPECT_TRUE(main_shown);
}

TEST_F(Startup, ContextThreadHasAnEightMebibyteStack) {
  std::size_t stack = 0;
  // The size is read from the attributes of the thread that runs the function, not from the
  // caller's thread.
  ASSERT_TRUE(run_on_8mib_thread([&] {
    pthread_attr_t attr;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
  }));
  // The check is "at least", since the system may give a larger stack than asked for.
  EXPECT_GE(stack, std::size_t{8} * 1024 * 1024);
}

TEST_F(Startup, FailuresEndWith101AndAReport) {
  struct Case {
    const char* what;
    std::function<void(StartupSeams&)> spoil;
    const char* stderr_regex;
  };
  // Each case spoils one seam. Every failure must end the process with code 101 and write a report
  // matching the regex to stderr.
  const Case cases[] = {
      {"thread",
       [](StartupSeams& s) {
         s.run_on_context_thread = [](const std::function<void()>&) -> shell::Result<void> {
           return shell::fail("Resource temporarily unavailable");
         };
       },
       "unable to create thread with 8MiB stack: Resource temporarily unavailable"},
      {"record",
       [](StartupSeams& s) {
         s.build_record = []() -> shell::Result<shell::AppConfig> {
           return shell::fail("invalid version `x`");
         };
       },
       "thread 'gen-app-context' failed at .*\ninvalid version `x`\n"
       "the generated configuration record failed during its creation"},
      {"backend",
       [](StartupSeams& s) {
         s.make_backend = []() -> shell::Result<std::unique_ptr<shell::Backend>> {
           return shell::fail("cannot open display");
         };
       },
       "error while building the application: cannot open display"},
      {"main window",
       [](StartupSeams& s) {
         // The main-window and tray failures come from the back end, so these cases rebuild the
         // seams with a tuned back end.
         s = memory_seams([](MemoryBackend& b) { b.fail_create("main", "no web view runtime"); });
       },
       "failed to setup app: no web view runtime"},
      {"tray",
       [](StartupSeams& s) {
         s = memory_seams([](MemoryBackend& b) { b.tray_service().fail_with("no tray"); });
       },
       "failed to setup app: tray set-up failed: no tray"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from fresh seams, so one case's spoiled seam does not carry into the next.
    StartupSeams seams = memory_seams();
    c.spoil(seams);
    // EXPECT_EXIT runs the start in a child process, so its exit does not end this test.
    EXPECT_EXIT((void)run_application(seams), ExitedWithCode(101), c.stderr_regex);
  }
}

TEST_F(Startup, HandedOverEndsWithZeroBeforeAnyWindow) {
  EXPECT_EXIT(
      {
        (void)run_application(memory_seams([](MemoryBackend& b) {
          b.single_instance_service().role = shell::InstanceRole::HandedOver;
          // Any window creation would fail, and a return from run_application would reach exit
          // code 3. Only an exit with 0 before either passes.
          b.fail_create("", "no window may be created");
        }));
        std::exit(3);
      },
      ExitedWithCode(0), "");
}

TEST_F(Startup, TheDisplayIsOpenedOnlyAfterTheSingleInstanceCheck) {
  std::vector<std::string> steps;
  (void)run_application(
      memory_seams([&](MemoryBackend& b) { b.post([&] { steps = b.startup_steps(); }); }));
  // The single-instance check runs before the display is opened.
  EXPECT_THAT(steps, ElementsAre("single-instance", "open"));

  // A start that hands over never opens it, so it needs none.
  EXPECT_EXIT((void)run_application(memory_seams([](MemoryBackend& b) {
                b.single_instance_service().role = shell::InstanceRole::HandedOver;
                // Opening the display would fail here, yet a handed-over start still exits with 0.
                b.fail_open("cannot open the display");
              })),
              ExitedWithCode(0), "");
  EXPECT_EXIT((void)run_application(
                  memory_seams([](MemoryBackend& b) { b.fail_open("cannot open the display"); })),
              ExitedWithCode(101), "error while building the application: cannot open the display");
}

TEST_F(Startup, AloneRunsAsAFullInstance) {
  bool main_exists = false, listening = true;
  const int code = run_application(memory_seams([&](MemoryBackend& b) {
    // With the Alone role the start runs in full: the main window exists and no callback is left
    // on the single-instance service.
    b.single_instance_service().role = shell::InstanceRole::Alone;
    b.post([&] {
      main_exists = b.exists("main");
      listening = static_cast<bool>(b.single_instance_service().callback);
    });
  }));
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(main_exists);
  EXPECT_FALSE(listening);
}

}  // namespace
}  // namespace brelmora::testing
