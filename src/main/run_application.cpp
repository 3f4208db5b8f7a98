/*
 * Starts the application: configures the builder with its handlers, builds the configuration
 * record on a separate thread with an 8 MiB stack, then makes the backend and hands record and
 * backend to the builder before running the event loop. Each start-up failure is reported and ends
 * start-up instead of returning.
 */
#include "main/run_application.hpp"

#include <pthread.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>

#include "config/app_context.hpp"
#include "main/dispatch_page_command.hpp"
#include "main/window_handlers.hpp"
#include "shell/core/fatal.hpp"
#include "tray/tray.hpp"

namespace brelmora {
namespace {

void* run_body(void* arg) {
  // `body` is the caller's function, reached by address; run_on_8mib_thread joins before
  // returning, so it outlives this thread.
  const auto& body = *static_cast<const std::function<void()>*>(arg);
  // Named from inside, so that its own reports carry the name.
  pthread_setname_np(pthread_self(), "gen-app-context");
  try {
    body();
  } catch (const std::bad_alloc&) {
    // Out of memory while building the record: end at once, as the allocator would.
    shell::write_error_line("memory allocation failed while building the configuration record");
    std::abort();
  }
  return nullptr;
}

}  // namespace

shell::Result<void> run_on_8mib_thread(const std::function<void()>& body) {
  pthread_attr_t attr;
  if (const int rc = pthread_attr_init(&attr); rc != 0) return shell::fail(std::strerror(rc));
  // A failed stack-size setting skips pthread_create but still destroys the attribute; the error
  // code of whichever step failed becomes the message.
  int rc = pthread_attr_setstacksize(&attr, std::size_t{8} * 1024 * 1024);
  pthread_t thread{};
  if (rc == 0) {
    rc = pthread_create(&thread, &attr, &run_body,
                        const_cast<void*>(static_cast<const void*>(&body)));
  }
  pthread_attr_destroy(&attr);
  if (rc != 0) return shell::fail(std::strerror(rc));
  // Joining here is what lets run_body use `body` by address: the caller's function stays alive
  // until the thread ends.
  pthread_join(thread, nullptr);
  return {};
}

shell::AppBuilder configure_app_builder() {
  shell::AppBuilder builder = shell::AppBuilder::with_defaults();
  builder.single_instance(&on_second_instance, &first_start_goes_on)
      .on_window_event(&handle_window_event)
      .notifications()
      .setup(&run_setup)
      .invoke_handler(&dispatch_page_command);
  return builder;
}

int run_application(const StartupSeams& seams) {
  shell::AppBuilder builder = configure_app_builder();

  std::optional<shell::AppConfig> record;
  // record is captured by reference and filled only when build_record succeeds, so an empty record
  // after the join means the build failed and its report was already written.
  const auto started = seams.run_on_context_thread([&] {
    auto built = seams.build_record();
    if (!built) {
      shell::write_fatal_report(built.error().text());
      return;
    }
    record = std::move(*built);
  });
  if (!started) {
    shell::fatal_exit("unable to create thread with 8MiB stack: " + started.error().text());
  }
  if (!record) {
    shell::write_error_line("the generated configuration record failed during its creation");
    std::exit(shell::kFatalExitCode);
  }

  auto backend = seams.make_backend();
  if (!backend)
    shell::fatal_exit("error while building the application: " + backend.error().text());
  auto app = builder.build(std::move(*record), std::move(*backend));
  if (!app) shell::fatal_exit("error while building the application: " + app.error().text());
  return app->run();
}

}  // namespace brelmora
