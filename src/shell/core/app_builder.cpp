// AppBuilder and Application: assembling the shell and running its loop.
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "shell/core/application.hpp"
#include "shell/core/core.hpp"
#include "shell/core/fatal.hpp"
#include "shell/services/notification_rules.hpp"

namespace shell {
namespace {

// Splits /proc/self/cmdline, where arguments are separated by NUL bytes, into a list. For example,
// "app\0--flag\0" gives {"app", "--flag"}. If the file cannot be read, the string is empty and so
// is the list.
std::vector<std::string> own_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::size_t start = 0;
  while (start < raw.size()) {
    std::size_t end = raw.find('\0', start);
    if (end == std::string::npos) end = raw.size();
    args.emplace_back(raw.substr(start, end - start));
    // Moving past the separator means that after the final NUL `start` equals the size, so no
    // empty trailing argument is added.
    start = end + 1;
  }
  return args;
}

// Returns an empty string when getcwd fails. That includes a path longer than the 4096-byte
// buffer.
std::string working_directory() {
  std::string buf(4096, '\0');
  if (::getcwd(buf.data(), buf.size()) == nullptr) return {};
  // Cuts the buffer back to the text before the NUL that getcwd wrote.
  buf.resize(std::char_traits<char>::length(buf.c_str()));
  return buf;
}

}  // namespace

AppBuilder AppBuilder::with_defaults() { return AppBuilder(); }

// Only records the handlers; the instance check itself happens in build. Calling it again replaces
// both handlers but appends "single-instance" to the registrations a second time.
AppBuilder& AppBuilder::single_instance(SecondInstanceHandler on_second_instance,
                                        FirstStartCheck go_on_alone) {
  on_second_instance_ = std::move(on_second_instance);
  go_on_alone_ = std::move(go_on_alone);
  single_instance_ = true;
  registrations_.emplace_back("single-instance");
  return *this;
}

AppBuilder& AppBuilder::on_window_event(WindowEventHandler handler) {
  on_window_event_ = std::move(handler);
  registrations_.emplace_back("window-event");
  return *this;
}

AppBuilder& AppBuilder::notifications() {
  notifications_ = true;
  registrations_.emplace_back("notifications");
  return *this;
}

AppBuilder& AppBuilder::setup(SetupStep step) {
  setup_ = std::move(step);
  registrations_.emplace_back("setup");
  return *this;
}

AppBuilder& AppBuilder::invoke_handler(CommandHandler handler) {
  invoke_handler_ = std::move(handler);
  registrations_.emplace_back("invoke-handler");
  return *this;
}

// The steps run in a fixed order: check the back end, make the run key, build the core, run the
// single-instance check, then open the back end. If the key or opening fails, its error is
// returned and the core is dropped with it.
Result<Application> AppBuilder::build(AppConfig config, std::unique_ptr<Backend> backend) {
  if (!backend) return fail("no desktop back end");
  auto key = generate_run_key();
  if (!key) return std::unexpected(key.error());

  CoreHandlers handlers{on_window_event_, invoke_handler_, on_second_instance_, setup_,
                        notifications_};
  auto core = std::make_shared<Core>(std::move(config), std::move(backend), std::move(handlers),
                                     std::move(*key), read_executable_path());

  if (single_instance_) {
    // The callback is stored by the back end's single-instance service. Capturing a weak pointer
    // keeps it from holding alive the core, which owns that back end. A message arriving after the
    // core is gone is ignored.
    std::weak_ptr<Core> weak = core;
    const InstanceRole role = core->backend().single_instance().start(
        core->config().identifier, own_arguments(), working_directory(),
        [weak](std::vector<std::string> args, std::string cwd) {
          auto c = weak.lock();
          if (c && c->handlers().on_second_instance) {
            c->handlers().on_second_instance(c->handle(), std::move(args), std::move(cwd));
          }
        });
    // Short-circuiting means go_on_alone_ is asked only when this process stays the running
    // instance. Both exits happen before open, so no display is ever opened.
    if (role == InstanceRole::HandedOver || (go_on_alone_ && !go_on_alone_(own_arguments()))) {
      core.reset();  // the shell's clean-up: the back end goes before any window exists
      std::exit(0);
    }
  }
  if (auto opened = core->backend().open(); !opened) return std::unexpected(opened.error());
  return Application(std::move(core));
}

Application::Application(std::shared_ptr<Core> core) : core_(std::move(core)) {}

ApplicationHandle Application::handle() const { return ApplicationHandle(core_); }

// The callback given to the back end's run creates the AppConfig windows marked create_at_startup,
// then runs the setup step. The setup step can therefore find those windows through get_window.
// Any failure ends the process through fatal_exit.
int Application::run() {
  Core* core = core_.get();
  const int code = core->backend().run([core] {
    for (const WindowSpec& spec : core->config().windows) {
      if (!spec.create_at_startup) continue;
      auto created = core->create_window_now(spec);
      if (!created) fatal_exit("failed to setup app: " + created.error().text());
    }
    if (core->handlers().setup) {
      auto done = core->handlers().setup(core->handle());
      if (!done) fatal_exit("failed to setup app: " + done.error().text());
    }
  });
  core->backend().tray().remove_all();
  // Pool tasks may still hold the core. Whichever dropped it last would tear the back end down
  // on its own thread, while GTK belongs to this one: the core stays until the process ends.
  static auto* const kept = new std::vector<std::shared_ptr<Core>>();
  // The vector is never freed, so this reference outlives every other holder of the core.
  kept->push_back(core_);
  return code;
}

}  // namespace shell
