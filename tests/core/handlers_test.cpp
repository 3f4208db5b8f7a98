// Second start, main-window close and the notification-area icon with its menu.
#include <gmock/gmock.h>
#include <png.h>

#include <cstring>

#include "app_fixture.hpp"
#include "main/window_handlers.hpp"
#include "shell/assets/png_decode.hpp"
#include "tray/tray.hpp"

namespace brelmora::testing {
namespace {

using ::testing::ElementsAre;

// A small RGBA PNG written with libpng.
std::vector<unsigned char> make_png(std::uint32_t w, std::uint32_t h) {
  // The simplified libpng API requires the png_image struct to be zeroed apart from the fields set
  // here.
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = w;
  image.height = h;
  image.format = PNG_FORMAT_RGBA;
  std::vector<unsigned char> pixels(static_cast<std::size_t>(w) * h * 4);
  // Byte i is (i × 7) mod 256 after the narrowing cast, which gives the decode test a known value:
  // byte 5 is 35.
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(i * 7);
  png_alloc_size_t size = 0;
  // The first call, with a null buffer, only reports the needed size. The second call writes into
  // a buffer of that size, and the resize keeps the length actually written.
  png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
  std::vector<unsigned char> out(size);
  png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr);
  out.resize(size);
  return out;
}

class Handlers : public AppFixture {
 protected:
  // Captures everything the action prints to stdout, so tests can compare the handlers' log lines
  // exactly.
  std::string logged(const std::function<void()>& action) {
    ::testing::internal::CaptureStdout();
    action();
    return ::testing::internal::GetCapturedStdout();
  }
  void build_tray() { ASSERT_TRUE(setup_tray(handle(), make_png(32, 32))); }
};

TEST_F(Handlers, SecondStartRaisesMain) {
  // The main window starts both minimized and hidden, so the raise has to undo each state.
  backend->set_minimized("main", true);
  ASSERT_TRUE(backend->apply("main", shell::WindowOperation::hide()));
  backend->clear_ops();
  auto& instance = backend->single_instance_service();
  // The single-instance service was started with the application's identifier, and it keeps the
  // callback that a later start triggers with its argv and working directory.
  EXPECT_EQ(instance.started_with, std::optional<std::string>("com.dromvale.brelmora"));
  ASSERT_TRUE(instance.callback);
  const std::string log = logged([&] { instance.callback({"/usr/bin/brelmora", "--x"}, "/tmp"); });
  EXPECT_EQ(log,
            "[Brelmora] 🚫 Tentative d'ouverture d'une seconde instance détectée\n"
            "[Brelmora] ✅ Fenêtre principale ramenée au premier plan\n");
  // The raise always runs in this order: unminimize, then show, then set_focus.
  EXPECT_THAT(op_names(backend->ops()),
              ElementsAre("main:unminimize", "main:show", "main:set_focus"));
  EXPECT_TRUE(backend->window("main")->visible);
  EXPECT_FALSE(backend->window("main")->minimized);
}

TEST_F(Handlers, SecondStartWithoutMainLogsOnce) {
  // Unregistering with the window's current generation removes "main" from the core, so the
  // handler logs the detection line and then finds nothing to raise.
  core->unregister_window("main", *core->window_generation("main"));
  const std::string log = logged([&] { on_second_instance(handle(), {}, ""); });
  EXPECT_EQ(log, "[Brelmora] 🚫 Tentative d'ouverture d'une seconde instance détectée\n");
  EXPECT_TRUE(backend->ops().empty());
}

// The desktop entry's actions, as a later start hands them over.
TEST_F(Handlers, LauncherActionsDoWhatTheTrayEntriesDo) {
  backend->set_default_monitor(monitor(1920, 1080, 1.0));
  const std::string seen = "[Brelmora] 🚫 Tentative d'ouverture d'une seconde instance détectée\n";
  const std::string raised = "[Brelmora] ✅ Fenêtre principale ramenée au premier plan\n";
  struct Case {
    std::vector<std::string> args;
    std::string log;
    std::vector<std::string> ops;
  };
  // Each case gives the argv a later start hands over, the expected stdout and the expected window
  // operations in order.
  const Case cases[] = {
      {{"/usr/bin/brelmora", "--action=show"},
       seen + "[Brelmora] 🚀 Action du lanceur: show\n" +
           "[Brelmora] ✅ Fenêtre principale réouverte depuis le lanceur\n",
       {"main:unminimize", "main:show", "main:set_focus"}},
      {{"/usr/bin/brelmora", "--action=test_notification"},
       seen + "[Brelmora] 🚀 Action du lanceur: test_notification\n" +
           "[Brelmora] Écran: 1920x1080\n" +
           "[Brelmora] Positionnement fenêtre: (1480, 480) avec dock_height=60\n" +
           "[Brelmora] ✅ Fenêtre prompt créée et positionnée\n" +
           "[Brelmora] Fenêtre prompt ouverte avec succès\n",
       {"ambra-prompt:create", "ambra-prompt:set_position", "ambra-prompt:unminimize",
        "ambra-prompt:show"}},
      // Refused: taken as a plain second start, the text shown without its control characters.
      {{"/usr/bin/brelmora", "--action=Quit"},
       seen + "[Brelmora] ⚠️ Action du lanceur inconnue, ignorée: Quit\n" + raised,
       {"main:unminimize", "main:show", "main:set_focus"}},
      {{"/usr/bin/brelmora", "--action=quit\n[Brelmora] faux"},
       seen + "[Brelmora] ⚠️ Action du lanceur inconnue, ignorée: quit?[Brelmora] faux\n" +
           raised,
       {"main:unminimize", "main:show", "main:set_focus"}},
      {{"/usr/bin/brelmora", "--action=show", "--action=quit"},
       seen + "[Brelmora] ⚠️ Action du lanceur inconnue, ignorée: (plusieurs actions)\n" +
           raised,
       {"main:unminimize", "main:show", "main:set_focus"}},
      {{"/usr/bin/brelmora", "--action=" + std::string(70, 'x')},
       seen + "[Brelmora] ⚠️ Action du lanceur inconnue, ignorée: " + std::string(64, 'x') +
           "…\n" + raised,
       {"main:unminimize", "main:show", "main:set_focus"}},
      // The program's own path is not an argument.
      {{"--action=quit"}, seen + raised, {"main:unminimize", "main:show", "main:set_focus"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    backend->clear_ops();
    EXPECT_EQ(logged([&] { on_second_instance(handle(), c.args, "/tmp"); }), c.log);
    EXPECT_EQ(op_names(backend->ops()), c.ops);
    EXPECT_FALSE(backend->quit_code());
    // The prompt is closed after each case, so a later test_notification has to create it again.
    if (backend->window("ambra-prompt")) backend->user_close("ambra-prompt");
  }

  // The quit action only logs at first. The exit code appears after run_pending, so quitting is
  // queued on the loop, which is also why quit_code stays empty at 312.
  EXPECT_EQ(logged([&] {
              on_second_instance(handle(), {"/usr/bin/brelmora", "--action=quit"}, "");
            }),
            seen + "[Brelmora] 🚀 Action du lanceur: quit\n");
  backend->run_pending();
  EXPECT_EQ(backend->quit_code(), std::optional<int>(0));
}

// With no instance running, only "Quitter" has nothing to do.
TEST(FirstStart, OnlyTheLauncherQuitEndsIt) {
  using Args = std::vector<std::string>;
  // The first argument is always taken as the program path. Only exactly one "--action=quit" after
  // it stops the first start, and that case prints a single line. Duplicate or differently cased
  // quits, and the path alone, all go on.
  const std::pair<Args, bool> cases[] = {
      {{"/usr/bin/brelmora"}, true},
      {{"/usr/bin/brelmora", "--action=show"}, true},
      {{"/usr/bin/brelmora", "--action=test_notification"}, true},
      {{"/usr/bin/brelmora", "--action=Quit"}, true},
      {{"/usr/bin/brelmora", "--action=quit", "--action=quit"}, true},
      {{"--action=quit"}, true},
      {{"/usr/bin/brelmora", "--action=quit"}, false},
  };
  for (const auto& [args, goes_on] : cases) {
    SCOPED_TRACE(args.back());
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(first_start_goes_on(args), goes_on);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              goes_on ? "" : "[Brelmora] 🚀 Action du lanceur: quit, aucune instance en cours\n");
  }
}

// With the tray built and shown, closing main only hides it and keeps it registered, while closing
// any other window destroys it. No close prints anything.
TEST_F(Handlers, ClosingMainHidesItOthersClose) {
  build_tray();
  open("ambra-prompt");
  open("ambra-toast");
  backend->clear_ops();
  const std::string log = logged([&] {
    for (const char* label : {"main", "ambra-prompt", "ambra-toast"}) backend->user_close(label);
  });
  EXPECT_EQ(log, "");
  EXPECT_THAT(op_names(backend->ops()),
              ElementsAre("main:hide", "ambra-prompt:destroyed", "ambra-toast:destroyed"));
  EXPECT_TRUE(backend->exists("main"));
  EXPECT_TRUE(handle().get_window("main"));
  EXPECT_FALSE(handle().get_window("ambra-prompt"));
  EXPECT_FALSE(handle().get_window("ambra-toast"));
}

TEST_F(Handlers, ClosingMainMinimisesItWhereNoTrayShowsTheIcon) {
  const struct {
    const char* name;
    bool tray_built;
    bool shown;
  } cases[] = {{"no icon yet", false, true}, {"no notification area", true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The tray is built only once; the check avoids adding a second icon if a later case needed
    // one.
    if (c.tray_built && backend->tray_service().icons().empty()) build_tray();
    backend->tray_service().set_shown(c.shown);
    backend->clear_ops();
    backend->user_close("main");
    EXPECT_THAT(op_names(backend->ops()), ElementsAre("main:minimize"));
    EXPECT_TRUE(backend->window("main")->visible);
    EXPECT_TRUE(backend->window("main")->minimized);
    // Resets the minimized state so the next user_close starts from a normal window.
    backend->set_minimized("main", false);
  }
  // The icon is back: closing hides again.
  backend->tray_service().set_shown(true);
  backend->clear_ops();
  backend->user_close("main");
  EXPECT_THAT(op_names(backend->ops()), ElementsAre("main:hide"));
}

TEST_F(Handlers, OtherWindowEventsAreLeftAlone) {
  // These event kinds neither prevent closing nor cause any window operation.
  for (auto kind : {shell::WindowEventKind::Focused, shell::WindowEventKind::Moved,
                    shell::WindowEventKind::Resized, shell::WindowEventKind::Unfocused}) {
    shell::WindowEvent event(kind);
    handle_window_event(*handle().get_window("main"), event);
    EXPECT_FALSE(event.close_prevented());
  }
  EXPECT_TRUE(backend->ops().empty());
}

TEST_F(Handlers, TrayIconAndMenu) {
  build_tray();
  const auto& icons = backend->tray_service().icons();
  ASSERT_EQ(icons.size(), 1u);
  const auto& spec = icons[0];
  EXPECT_EQ(spec.id, "com.dromvale.brelmora");
  EXPECT_EQ(spec.tooltip, "Brelmora");
  EXPECT_TRUE(spec.menu_on_left_click);
  ASSERT_TRUE(spec.icon);
  EXPECT_EQ(spec.icon->width, 32u);
  EXPECT_EQ(spec.icon->pixels.size(), 4096u);
  ASSERT_EQ(spec.menu.size(), 4u);
  EXPECT_EQ(spec.menu[0].id, "show");
  EXPECT_EQ(spec.menu[0].text, "Afficher l'app");
  EXPECT_TRUE(spec.menu[1].separator);
  EXPECT_EQ(spec.menu[2].id, "test_notification");
  EXPECT_EQ(spec.menu[2].text, "Tester Prompt");
  EXPECT_EQ(spec.menu[3].id, "quit");
  EXPECT_EQ(spec.menu[3].text, "Quitter");
  for (const auto& e : spec.menu) EXPECT_TRUE(e.enabled);
}

// When the tray service fails, setup_tray hands its error text back unchanged.
TEST_F(Handlers, TrayFailureIsTheSetupError) {
  backend->tray_service().fail_with("no notification area");
  auto built = setup_tray(handle(), make_png(32, 32));
  ASSERT_FALSE(built);
  EXPECT_EQ(built.error().text(), "no notification area");
}

TEST_F(Handlers, LeftClicksRaiseMainOthersDoNothing) {
  build_tray();
  ASSERT_TRUE(backend->apply("main", shell::WindowOperation::hide()));
  backend->clear_ops();
  using Kind = shell::TrayIconEvent::Kind;
  using shell::ButtonState;
  using shell::MouseButton;
  // Only a Kind::Click with the left button reacts. Other buttons and other event kinds with the
  // left button print nothing and touch no window.
  const std::string ignored = logged([&] {
    for (auto button : {MouseButton::Right, MouseButton::Middle}) {
      backend->tray_service().click({Kind::Click, button, ButtonState::Pressed});
    }
    for (auto kind : {Kind::DoubleClick, Kind::Enter, Kind::Move, Kind::Leave}) {
      backend->tray_service().click({kind, MouseButton::Left, ButtonState::Pressed});
    }
  });
  EXPECT_EQ(ignored, "");
  EXPECT_TRUE(backend->ops().empty());

  // A left Click reacts on both Pressed and Released. Two events give two raises: the log appears
  // twice and there are 6 operations, three per raise.
  const std::string log = logged([&] {
    backend->tray_service().click({Kind::Click, MouseButton::Left, ButtonState::Pressed});
    backend->tray_service().click({Kind::Click, MouseButton::Left, ButtonState::Released});
  });
  const std::string once =
      "[Brelmora] 🖱️ Clic gauche sur l'icône du tray\n"
      "[Brelmora] ✅ Fenêtre principale réouverte depuis clic tray\n";
  EXPECT_EQ(log, once + once);
  EXPECT_EQ(backend->ops().size(), 6u);
  EXPECT_TRUE(backend->window("main")->visible);
}

TEST_F(Handlers, MenuShowRaisesMain) {
  build_tray();
  backend->set_minimized("main", true);
  backend->clear_ops();
  EXPECT_EQ(logged([&] { backend->tray_service().choose("show"); }),
            "[Brelmora] 🖱️ Clic sur 'Afficher l'app' dans le menu tray\n"
            "[Brelmora] ✅ Fenêtre principale réouverte depuis le tray\n");
  EXPECT_THAT(op_names(backend->ops()),
              ElementsAre("main:unminimize", "main:show", "main:set_focus"));

  core->unregister_window("main", *core->window_generation("main"));
  // With main unregistered, the menu entry still logs the click but not the reopen line.
  EXPECT_EQ(logged([&] { backend->tray_service().choose("show"); }),
            "[Brelmora] 🖱️ Clic sur 'Afficher l'app' dans le menu tray\n");
}

TEST_F(Handlers, MenuTestNotificationRunsThePromptOnTheLoop) {
  build_tray();
  backend->set_default_monitor(monitor(1920, 1080, 1.0));
  const auto started = std::chrono::steady_clock::now();
  const std::string log = logged([&] { backend->tray_service().choose("test_notification"); });
  // It ran to the end right here: everything happened at once, nothing was queued.
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(200));
  EXPECT_EQ(log,
            "[Brelmora] Écran: 1920x1080\n"
            "[Brelmora] Positionnement fenêtre: (1480, 480) avec dock_height=60\n"
            "[Brelmora] ✅ Fenêtre prompt créée et positionnée\n"
            "[Brelmora] Fenêtre prompt ouverte avec succès\n");
  EXPECT_TRUE(backend->window("ambra-prompt")->visible);

  // Open already: only raised, still a success.
  EXPECT_EQ(logged([&] { backend->tray_service().choose("test_notification"); }),
            "[Brelmora] Fenêtre prompt ouverte avec succès\n");

  backend->user_close("ambra-prompt");
  // After the prompt is closed, its next creation is made to fail, and the error text is logged in
  // place of the success lines.
  backend->fail_create("ambra-prompt", "no web view runtime");
  EXPECT_EQ(logged([&] { backend->tray_service().choose("test_notification"); }),
            "[Brelmora] Erreur lors de l'ouverture du prompt: no web view runtime\n");
}

TEST_F(Handlers, MenuQuitAndUnknownIds) {
  build_tray();
  // An unknown menu id is ignored without any log line.
  EXPECT_EQ(logged([&] { backend->tray_service().choose("nothing"); }), "");
  backend->tray_service().choose("quit");
  backend->run_pending();
  EXPECT_EQ(backend->quit_code(), std::optional<int>(0));
}

TEST(TrayIcon, UndecodableImageEndsTheStart) {
  // The threadsafe style re-executes the test binary for the death test, so the child builds its
  // own application from scratch.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto decode_junk = [] {
    auto config = config::build_app_context();
    auto app = configure_app_builder().build(std::move(*config), std::make_unique<MemoryBackend>());
    // These bytes are not a decodable PNG. setup_tray makes the process exit with code 101 after
    // printing a message that starts with the text below.
    const unsigned char junk[] = {0x89, 'P', 'N', 'G', 1, 2, 3};
    (void)setup_tray(app->handle(), junk);
  };
  EXPECT_EXIT(decode_junk(), ::testing::ExitedWithCode(101),
              "Impossible de charger l'icône du tray: ");
}

// The tray's handlers live inside the application (in its back end's tray service): holding it
// they would keep it alive for ever. Once it is gone they do nothing.
TEST(TrayLifetime, TheHandlersDoNotKeepTheApplicationAlive) {
  auto config = config::build_app_context();
  ASSERT_TRUE(config);
  auto owned = std::make_unique<MemoryBackend>();
  MemoryBackend* backend = owned.get();
  auto app = configure_app_builder().build(std::move(*config), std::move(owned));
  ASSERT_TRUE(app);
  ASSERT_TRUE(setup_tray(app->handle(), make_png(32, 32)));
  ASSERT_EQ(backend->tray_service().icons().size(), 1u);
  // A copy of the spec keeps its handlers callable after the application and its back end are
  // gone.
  const shell::TrayIconSpec icon = backend->tray_service().icons().front();
  const std::weak_ptr<shell::Core> core = shell::core_of(app->handle());
  // Replacing the expected with an error destroys the application. The handlers hold no strong
  // reference, so the core has expired.
  app = std::unexpected(shell::Error{"gone"});
  EXPECT_TRUE(core.expired());
  // Calling the handlers now must do nothing and must not touch the destroyed core.
  icon.on_icon_event(
      {shell::TrayIconEvent::Kind::Click, shell::MouseButton::Left, shell::ButtonState::Released});
  icon.on_menu_event({"quit"});
}

TEST(PngDecode, DecodesToRgbaAndReportsErrors) {
  auto good = shell::decode_png_rgba(make_png(3, 2));
  ASSERT_TRUE(good);
  EXPECT_EQ(good->width, 3u);
  EXPECT_EQ(good->height, 2u);
  // 3 × 2 pixels × 4 RGBA channels give 24 bytes. Byte 5 is 5 × 7 = 35, as written by make_png, so
  // the channel order is kept.
  EXPECT_EQ(good->pixels.size(), 24u);
  EXPECT_EQ(good->pixels[5], 35);
  auto png = make_png(4, 4);
  png.resize(png.size() / 2);
  // Empty input, a non-PNG signature and a PNG cut to half its length must each fail with a
  // non-empty error text.
  for (const auto& bad :
       {std::vector<unsigned char>{}, std::vector<unsigned char>{'G', 'I', 'F'}, png}) {
    auto decoded = shell::decode_png_rgba(bad);
    ASSERT_FALSE(decoded);
    EXPECT_FALSE(decoded.error().text().empty());
  }
}

}  // namespace
}  // namespace brelmora::testing
