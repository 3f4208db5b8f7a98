// The page commands, invoked the way a page does.
#include <gmock/gmock.h>

#include <algorithm>
#include <thread>

#include "app_fixture.hpp"
#include "commands/commands.hpp"
#include "shell/protocol/page_bridge.hpp"

namespace brelmora::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// call_logged captures stdout around a call. After the answer it pumps the loop for 10 ms, so
// lines logged by work queued behind the answer are caught too.
class Commands : public AppFixture {
 protected:
  // Calls and returns what was logged meanwhile.
  std::string call_logged(const std::string& window, const std::string& cmd, Json args,
                          Json* answer = nullptr) {
    ::testing::internal::CaptureStdout();
    Json got = call(window, cmd, std::move(args));
    // The predicate never holds, so the pump always runs the full 10 ms.
    backend->pump_until([] { return false; }, std::chrono::milliseconds(10));
    if (answer) *answer = got;
    return ::testing::internal::GetCapturedStdout();
  }
};

// ---- show_prompt_window ----

TEST_F(Commands, PromptIsCreatedPlacedAndShown) {
  struct Case {
    shell::Monitor monitor;
    const char* size;
    const char* position;
    double x, y;
  };
  // The logged size is the physical size divided by the scale: 1920 / 1.25 = 1536 and 1080 / 1.25
  // = 864. The position is (width − 440, height − 600) in those units, giving (1096, 264). For
  // 1366 × 768 at 1.5, 512 − 600 gives −88, and a negative y is kept.
  const Case cases[] = {
      {monitor(1920, 1080, 1.0), "1920x1080", "(1480, 480)", 1480, 480},
      {monitor(1920, 1080, 1.25), "1536x864", "(1096, 264)", 1096, 264},
      {monitor(3840, 2160, 1.5), "2560x1440", "(2120, 840)", 2120, 840},
      {monitor(2560, 1440, 1.75), "1462.857142857143x822.8571428571429",
       "(1022.8571428571429, 222.8571428571429)", 1022.8571428571429, 222.8571428571429},
      {monitor(1366, 768, 1.5), "910.6666666666666x512", "(470.66666666666663, -88)",
       470.66666666666663, -88},
      // The monitor's own origin is not added.
      {monitor(1920, 1080, 1.0, 1920), "1920x1080", "(1480, 480)", 1480, 480},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.size) + " at x " + std::to_string(c.monitor.x));
    // The monitor the back end reports for the window about to be made.
    backend->set_default_monitor(c.monitor);
    Json answer;
    const std::string log = call_logged("main", "show_prompt_window", Json::object(), &answer);
    EXPECT_EQ(answer, Json({{"ok", nullptr}}));
    EXPECT_EQ(log, std::string("[Brelmora] Écran: ") + c.size +
                       "\n[Brelmora] Positionnement fenêtre: " + c.position +
                       " avec dock_height=60\n[Brelmora] ✅ Fenêtre prompt créée et positionnée\n");
    const auto* prompt = backend->window("ambra-prompt");
    ASSERT_NE(prompt, nullptr);
    // Shown without the focus: keys typed elsewhere stay there.
    EXPECT_THAT(op_names(backend->ops_of("ambra-prompt")),
                ElementsAre("ambra-prompt:create", "ambra-prompt:set_position",
                            "ambra-prompt:unminimize", "ambra-prompt:show"));
    ASSERT_TRUE(prompt->position);
    EXPECT_EQ(prompt->position->x, c.x);
    EXPECT_EQ(prompt->position->y, c.y);
    EXPECT_TRUE(prompt->visible);
    // Closing it makes each case start without a prompt. Otherwise the next call would only raise
    // it and log nothing.
    backend->user_close("ambra-prompt");
    backend->clear_ops();
  }
}

// The placement line says what the display does: a position, an anchor with its margins, or
// nothing (and then no move is sent).
TEST_F(Commands, PromptPlacementLineFollowsTheDisplay) {
  struct Case {
    shell::WindowPlacement placement;
    shell::Monitor monitor;
    const char* line;
    bool moved;
  };
  // Position logs the computed point. Anchor logs the same margins whatever the monitor. None logs
  // the point it would have used and sends no set_position.
  const Case cases[] = {
      {shell::WindowPlacement::Position, monitor(1920, 1080, 1.0),
       "Positionnement fenêtre: (1480, 480) avec dock_height=60", true},
      {shell::WindowPlacement::Anchor, monitor(1920, 1080, 1.0),
       "Ancrage fenêtre: en bas à droite, marges (20, 80) avec dock_height=60", true},
      {shell::WindowPlacement::Anchor, monitor(2560, 1440, 1.75),
       "Ancrage fenêtre: en bas à droite, marges (20, 80) avec dock_height=60", true},
      {shell::WindowPlacement::None, monitor(1920, 1080, 1.0),
       "Positionnement fenêtre impossible sur cet affichage: (1480, 480) non appliqué", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    backend->set_default_monitor(c.monitor);
    backend->set_placement(c.placement);
    const std::string log = call_logged("main", "show_prompt_window", Json::object());
    EXPECT_THAT(log, HasSubstr(std::string("\n[Brelmora] ") + c.line + "\n"));
    EXPECT_THAT(log, HasSubstr("✅ Fenêtre prompt créée et positionnée"));
    const auto ops = op_names(backend->ops_of("ambra-prompt"));
    // Counted rather than ordered: here the point is only whether a move was sent.
    EXPECT_EQ(std::ranges::count(ops, "ambra-prompt:set_position"), c.moved ? 1 : 0);
    backend->user_close("ambra-prompt");
    backend->clear_ops();
  }
}

TEST_F(Commands, PromptWindowSpec) {
  backend->set_default_monitor(monitor(1920, 1080, 1.0));
  ASSERT_EQ(call("main", "show_prompt_window"), Json({{"ok", nullptr}}));
  const auto& spec = backend->window("ambra-prompt")->spec;
  EXPECT_EQ(spec.page, "index.html#/prompt");
  EXPECT_EQ(spec.title, "Brelmora - Pause bien-être");
  EXPECT_EQ(spec.width, 420);
  EXPECT_EQ(spec.height, 520);
  EXPECT_FALSE(spec.resizable);
  EXPECT_FALSE(spec.visible);
  EXPECT_TRUE(spec.transparent);
  EXPECT_FALSE(spec.decorated);
  EXPECT_TRUE(spec.always_on_top);
  EXPECT_TRUE(spec.overlay);
  // Created hidden and unfocused. Its position comes later from a separate set_position, which is
  // why spec.x is unset.
  EXPECT_FALSE(spec.focused) << "not focused when it maps";
  EXPECT_TRUE(spec.focusable) << "a click gives it the keyboard";
  EXPECT_FALSE(spec.always_on_bottom);
  EXPECT_TRUE(spec.minimizable && spec.maximizable && spec.closable);
  EXPECT_FALSE(spec.x.has_value());
  // The page knows its own labels and the key.
  const auto init = shell::parse_init_data(backend->window("ambra-prompt")->setup.init_script);
  ASSERT_TRUE(init);
  EXPECT_EQ((*init)["window"], "ambra-prompt");
  EXPECT_EQ((*init)["webview"], "ambra-prompt");
  // The prompt is given the same run key as the main window.
  EXPECT_EQ((*init)["key"], backend->run_key("main"));
}

TEST_F(Commands, PromptWithoutMonitorIsShownUnmoved) {
  // With no monitor, the size and position lines are skipped and no set_position is sent.
  backend->set_default_monitor(std::nullopt);
  Json answer;
  const std::string log = call_logged("main", "show_prompt_window", Json::object(), &answer);
  EXPECT_EQ(answer, Json({{"ok", nullptr}}));
  EXPECT_EQ(log, "[Brelmora] ✅ Fenêtre prompt créée et positionnée\n");
  EXPECT_THAT(op_names(backend->ops_of("ambra-prompt")),
              ElementsAre("ambra-prompt:create", "ambra-prompt:unminimize", "ambra-prompt:show"));
}

TEST_F(Commands, OpenPromptIsOnlyRaised) {
  backend->set_default_monitor(monitor(1920, 1080, 1.0));
  ASSERT_EQ(call("main", "show_prompt_window"), Json({{"ok", nullptr}}));
  // Minimised and ops cleared, so only the raising operations remain. The empty log shows the
  // creation lines belong to creation alone.
  backend->set_minimized("ambra-prompt", true);
  backend->clear_ops();
  Json answer;
  const std::string log = call_logged("main", "show_prompt_window", Json::object(), &answer);
  EXPECT_EQ(answer, Json({{"ok", nullptr}}));
  EXPECT_EQ(log, "");
  EXPECT_THAT(op_names(backend->ops()),
              ElementsAre("ambra-prompt:unminimize", "ambra-prompt:show"));
  EXPECT_FALSE(backend->window("ambra-prompt")->minimized);
}

TEST_F(Commands, StorageStatusTellsAFullProfileFileSystem) {
  // Unknown free space answers null. Anything below kProfileReserveBytes is full, exactly the
  // reserve is not, and 40 GiB (40 << 30) is not.
  const std::pair<std::optional<std::uint64_t>, Json> cases[] = {
      {std::nullopt, nullptr},
      {0, {{"full", true}}},
      {shell::kProfileReserveBytes - 1, {{"full", true}}},
      {shell::kProfileReserveBytes, {{"full", false}}},
      {std::uint64_t{40} << 30, {{"full", false}}},
  };
  for (const auto& [free, answer] : cases) {
    backend->set_profile_free_bytes(free);
    EXPECT_EQ(call("main", "storage_status"), Json({{"ok", answer}})) << answer.dump();
  }
}

TEST_F(Commands, PromptCreationFailureIsTheRejection) {
  // From the loop thread (the tray's way) the back end's error comes back as the value.
  backend->fail_create("ambra-prompt", "no web view runtime");
  // Called directly from the test thread, which is the loop thread, so the creation error is the
  // returned value.
  auto shown = show_prompt_window(handle());
  ASSERT_FALSE(shown);
  EXPECT_EQ(shown.error().text(), "no web view runtime");
  // No window stays registered under the label after the failure.
  EXPECT_FALSE(handle().get_window("ambra-prompt"));
  // Nothing was left behind: the next call creates the window.
  backend->allow_create("ambra-prompt");
  ASSERT_TRUE(show_prompt_window(handle()));
  EXPECT_TRUE(backend->exists("ambra-prompt"));
}

TEST_F(Commands, TakenLabelRejectsTheBuild) {
  auto first = handle().window_builder("ambra-toast", "index.html").build();
  ASSERT_TRUE(first);
  auto second = handle().window_builder("ambra-toast", "index.html").build();
  ASSERT_FALSE(second);
  EXPECT_THAT(second.error().text(), HasSubstr("already exists"));
}

// ---- show_main, show_toast ----

TEST_F(Commands, ShowMainNeverUnminimises) {
  // Hidden through the back end directly, while minimised. show_main then sends only show and
  // set_focus, so the window becomes visible but stays minimised.
  backend->set_minimized("main", true);
  ASSERT_TRUE(backend->apply("main", shell::WindowOperation::hide()));
  backend->clear_ops();
  EXPECT_EQ(call("main", "show_main"), Json({{"ok", nullptr}}));
  EXPECT_THAT(op_names(backend->ops()), ElementsAre("main:show", "main:set_focus"));
  EXPECT_TRUE(backend->window("main")->minimized);
  EXPECT_TRUE(backend->window("main")->visible);
}

TEST_F(Commands, ShowToastTwiceCreatesThenRaises) {
  EXPECT_EQ(call("main", "show_toast"), Json({{"ok", nullptr}}));
  EXPECT_EQ(call("main", "show_toast"), Json({{"ok", nullptr}}));
  // The second call has no create: an existing toast is unminimised, shown and focused again.
  EXPECT_THAT(op_names(backend->ops_of("ambra-toast")),
              ElementsAre("ambra-toast:create", "ambra-toast:unminimize", "ambra-toast:show",
                          "ambra-toast:set_focus", "ambra-toast:unminimize", "ambra-toast:show",
                          "ambra-toast:set_focus"));
  const auto& spec = backend->window("ambra-toast")->spec;
  EXPECT_EQ(spec.page, "index.html#/toast");
  EXPECT_EQ(spec.title, "Brelmora");
  EXPECT_EQ(spec.width, 320);
  EXPECT_EQ(spec.height, 120);
  EXPECT_FALSE(spec.resizable || spec.visible || spec.transparent || spec.decorated);
  EXPECT_TRUE(spec.always_on_top);
}

// Asked by a page, the creation runs on the loop after the build returned: its failure still
// reaches the log and the answer, and nothing claims the window was made.
TEST_F(Commands, ShowToastCreationFailureRejects) {
  backend->set_default_monitor(monitor(1920, 1080, 1.0));
  const std::pair<const char*, const char*> cases[] = {{"show_toast", "ambra-toast"},
                                                       {"show_prompt_window", "ambra-prompt"}};
  for (const auto& [cmd, label] : cases) {
    SCOPED_TRACE(cmd);
    // fail_create refuses the label until allow_create. The page gets the error text as "err", and
    // the log names the label.
    backend->fail_create(label, "creation refused");
    Json answer;
    const std::string log = call_logged("main", cmd, Json::object(), &answer);
    EXPECT_EQ(answer, Json({{"err", "creation refused"}}));
    EXPECT_EQ(log, std::string("[Brelmora] ⚠️ Fenêtre ") + label +
                       " non créée : creation refused\n");
    EXPECT_FALSE(handle().get_window(label));
    // Nothing was left behind: the next call makes the window.
    backend->allow_create(label);
    EXPECT_EQ(call("main", cmd), Json({{"ok", nullptr}}));
    EXPECT_TRUE(backend->exists(label));
  }
}

// Operations a command queues and does not wait for: a failure on the loop is logged there,
// since nobody else hears of it.
TEST_F(Commands, QueuedOperationsThatFailAreLogged) {
  // Every operation now fails. The answer is still ok because show_main does not wait for its
  // queued operations, so each failure appears only in the log, in queue order.
  backend->fail_apply("the window is going");
  Json answer;
  const std::string log = call_logged("main", "show_main", Json::object(), &answer);
  EXPECT_EQ(answer, Json({{"ok", nullptr}}));
  EXPECT_EQ(
      log,
      "[Brelmora] ⚠️ Opération show non appliquée à main : the window is going\n"
      "[Brelmora] ⚠️ Opération set_focus non appliquée à main : the window is going\n");
}

// ---- the prompt's answers ----

TEST_F(Commands, LaunchersClosePromptThenRaiseMainAndEmit) {
  struct Case {
    const char* cmd;
    const char* event;
    const char* word;
  };
  const Case cases[] = {{"launch_eyes_exercise", "start-eyes-exercise", "yeux"},
                        {"launch_breathing_exercise", "start-breathing-exercise", "respiration"},
                        {"launch_mobility_exercise", "start-mobility-exercise", "mobilité"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cmd);
    // Reopened each time, since every launcher closes it.
    open("ambra-prompt");
    // The listener makes the delivery appear as a "main:event:" op, so its place in the sequence
    // can be checked.
    listen("main", c.event);
    backend->clear_ops();
    // Asked from the main window, so that the answer comes after the command's last line.
    const std::string log = call_logged("main", c.cmd, Json::object());
    EXPECT_EQ(log, std::string("[Brelmora] Événement ") + c.event +
                       " émis vers fenêtre principale\n[Brelmora] Exercice " + c.word +
                       " lancé et fenêtre principale au premier plan\n");
    // The prompt goes first: the main page's handler must not hold its window.
    EXPECT_THAT(op_names(backend->ops()),
                ElementsAreArray(std::vector<std::string>{
                    "ambra-prompt:close", "ambra-prompt:destroyed", "main:unminimize", "main:show",
                    "main:set_focus", std::string("main:event:") + c.event}));
    // Launchers emit their event with a null payload.
    EXPECT_EQ(events_seen("main").back()["payload"], nullptr);
  }
}

TEST_F(Commands, LauncherWithoutMainOrPrompt) {
  // "main" is gone (it never is in the program; the command copes all the same).
  core->unregister_window("main", *core->window_generation("main"));
  open("ambra-toast");
  Json answer;
  ::testing::internal::CaptureStdout();
  // Asked from the toast, because "main" no longer takes requests here.
  const auto id = backend->send_request("ambra-toast", "launch_eyes_exercise");
  answer = *backend->await_answer("ambra-toast", id);
  const std::string log = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(answer, Json({{"ok", nullptr}}));
  EXPECT_EQ(log,
            "[Brelmora] Événement start-eyes-exercise émis globalement\n"
            "[Brelmora] Exercice yeux lancé et fenêtre principale au premier plan\n");
  EXPECT_THAT(op_names(backend->ops()), ElementsAre("ambra-toast:create"));
}

TEST_F(Commands, SnoozeClosesPromptThenEmitsTheMinutes) {
  listen("main", "snooze-timer");
  // 0 and 120 are both accepted; 121 is rejected in BadArgumentsRejectBeforeAnyEffect.
  for (std::uint64_t minutes : {10ull, 0ull, 120ull}) {
    SCOPED_TRACE(minutes);
    open("ambra-prompt");
    backend->clear_ops();
    const std::string log = call_logged("main", "snooze_prompt", {{"minutes", minutes}});
    EXPECT_EQ(log, "[Brelmora] Snooze de " + std::to_string(minutes) + " minutes\n");
    EXPECT_THAT(
        op_names(backend->ops()),
        ElementsAre("ambra-prompt:close", "ambra-prompt:destroyed", "main:event:snooze-timer"));
    // The payload is the minutes as a number.
    EXPECT_EQ(events_seen("main").back()["payload"], minutes);
  }
}

TEST_F(Commands, BadArgumentsRejectBeforeAnyEffect) {
  open("ambra-prompt");
  listen("main", "snooze-timer");
  listen("main", "record-checkin");
  backend->clear_ops();
  struct Case {
    const char* cmd;
    Json args;
    const char* detail;
  };
  // Each wrong type has its own wording. 2^64 parses as a floating-point number. A bare array is
  // rejected before any key is read. The 120 limit is checked even for the largest unsigned 64-bit
  // value.
  const Case cases[] = {
      {"snooze_prompt", Json::object(), "expected an unsigned 64-bit integer, found no such key"},
      {"snooze_prompt", {{"minutes", "5"}}, "found the string \"5\""},
      {"snooze_prompt", {{"minutes", 5.5}}, "found the floating-point number 5.5"},
      {"snooze_prompt", {{"minutes", -5}}, "found the integer -5 (negative)"},
      {"snooze_prompt", {{"minutes", nullptr}}, "found null"},
      {"snooze_prompt", Json::parse(R"({"minutes": 18446744073709551616})"),
       "found the floating-point number"},
      {"snooze_prompt", Json::array({5}), "expected an object of arguments"},
      {"snooze_prompt", {{"minutes", 121}}, "expected at most 120 minutes, found the integer 121"},
      {"snooze_prompt",
       {{"minutes", 18446744073709551615ull}},
       "expected at most 120 minutes, found the integer 18446744073709551615"},
      {"record_checkin", Json::object(), "expected a string, found no such key"},
      {"record_checkin", {{"status", 1}}, "expected a string, found the integer 1"},
      {"record_checkin", {{"status", nullptr}}, "expected a string, found null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.dump());
    Json answer;
    const std::string log = call_logged("main", c.cmd, c.args, &answer);
    ASSERT_TRUE(answer.contains("err"));
    const std::string text = answer["err"];
    const std::string key = std::string(c.cmd) == "snooze_prompt" ? "minutes" : "status";
    EXPECT_THAT(text,
                ::testing::StartsWith("invalid args `" + key + "` for command `" + c.cmd + "`: "));
    EXPECT_THAT(text, HasSubstr(c.detail));
    EXPECT_EQ(log, "");
  }
  // No op at all, and the prompt still exists, so arguments are checked before anything is closed
  // or emitted.
  EXPECT_TRUE(backend->ops().empty()) << ::testing::PrintToString(op_names(backend->ops()));
  EXPECT_TRUE(backend->exists("ambra-prompt"));
}

TEST_F(Commands, RecordCheckinPassesTheStatusThrough) {
  listen("main", "record-checkin");
  struct Case {
    std::string status;
    std::string logged;
  };
  // Only the log is altered. A newline becomes U+FFFD (EF BF BD). Past 200 bytes the text is cut
  // and "…" (E2 80 A6) appended. 199 'a' plus the 2-byte "é" is 201 bytes, cut at 199 so "é" is
  // not split. The emitted payload is always the full status.
  const Case cases[] = {
      {"ignore", "ignore"},
      {"", ""},
      {"tête \"x\"", "tête \"x\""},
      {"two\nlines", "two\xEF\xBF\xBDlines"},
      // Long texts are cut in the log only, never inside a character.
      {std::string(200, 'a') + "b", std::string(200, 'a') + "\xE2\x80\xA6"},
      {std::string(199, 'a') + "\xC3\xA9", std::string(199, 'a') + "\xE2\x80\xA6"},
      {std::string(1'000'000, 'x'), std::string(200, 'x') + "\xE2\x80\xA6"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status.substr(0, 40));
    Json answer;
    const std::string log = call_logged("main", "record_checkin", {{"status", c.status}}, &answer);
    EXPECT_EQ(answer, Json({{"ok", nullptr}}));
    EXPECT_EQ(log, "[Brelmora] Check-in enregistré: " + c.logged + "\n");
    EXPECT_EQ(events_seen("main").back()["payload"], c.status);
  }
  // No prompt open: nothing to close.
  EXPECT_TRUE(backend->ops_of("ambra-prompt").empty());
}

TEST_F(Commands, RecordCheckinClosesPromptThenEmits) {
  listen("main", "record-checkin");
  open("ambra-prompt");
  backend->clear_ops();
  const std::string log = call_logged("main", "record_checkin", {{"status", "bien"}});
  EXPECT_EQ(log, "[Brelmora] Check-in enregistré: bien\n");
  EXPECT_THAT(op_names(backend->ops()), ElementsAre("ambra-prompt:close", "ambra-prompt:destroyed",
                                                    "main:event:record-checkin"));
  EXPECT_EQ(events_seen("main").back()["payload"], "bien");
}

// ---- send_test_notification ----

TEST_F(Commands, NotificationIsShownSilentlyByATask) {
  EXPECT_EQ(call("main", "send_test_notification"), Json({{"ok", nullptr}}));
  // The notification is shown by a task after the answer, so the test waits for it.
  ASSERT_TRUE(backend->notification_service().wait_for(1, std::chrono::seconds(5)));
  const auto shown = backend->notification_service().shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, "Pause bien-être");
  EXPECT_EQ(shown[0].body, "Il est temps de faire une pause pour vos yeux !");
  // No sound means it is shown silently. The image is the configured default window icon at 32
  // pixels wide.
  EXPECT_EQ(shown[0].sound, std::nullopt);
  // The tests run from the build tree, not from build/debug itself.
  EXPECT_EQ(shown[0].identity, std::optional<std::string>("com.dromvale.brelmora"));
  EXPECT_EQ(shown[0].app_name, "Brelmora");
  EXPECT_EQ(shown[0].icon_name, "com.dromvale.brelmora");
  ASSERT_TRUE(shown[0].image);
  EXPECT_EQ(shown[0].image->pixels, handle().config().default_window_icon.pixels);
  EXPECT_EQ(shown[0].image->width, 32u);
}

TEST_F(Commands, NotificationDisplayFailureIsIgnored) {
  backend->notification_service().fail_with("no notification server");
  EXPECT_EQ(call("main", "send_test_notification"), Json({{"ok", nullptr}}));
  // The command still answers ok, and the failed attempt is still counted by the service.
  EXPECT_TRUE(backend->notification_service().wait_for(1, std::chrono::seconds(5)));
}

TEST_F(Commands, AServerThatNeverAnswersHoldsNoCommandBack) {
  backend->set_default_monitor(monitor(1920, 1080, 1.0));
  auto& service = backend->notification_service();
  // hang keeps the service from returning. Release undoes it when the scope ends, even after a
  // failed ASSERT, so the stuck tasks can finish before teardown.
  service.hang(true);
  struct Release {
    shell::testing::MemoryNotifications& service;
    ~Release() { service.hang(false); }
  } release{service};
  // More than the pool has workers.
  const unsigned many = std::max(10u, 2 * std::thread::hardware_concurrency());
  for (unsigned i = 0; i < many; ++i) {
    ASSERT_EQ(call("main", "send_test_notification"), Json({{"ok", nullptr}}));
  }
  const auto asked = backend->send_request("main", "show_prompt_window");
  // Its own 200 ms and little more; a pool held by the server would never answer.
  const auto answer = backend->await_answer("main", asked, std::chrono::seconds(3));
  ASSERT_TRUE(answer) << "show_prompt_window waited for the notification server";
  EXPECT_EQ(*answer, Json({{"ok", nullptr}}));
  EXPECT_TRUE(backend->exists("ambra-prompt"));
  // All `many` requests must have reached the service.
  EXPECT_TRUE(service.wait_for(many, std::chrono::seconds(1)));
}

TEST_F(Commands, QuickPromptCallsLeaveOnePromptAndAllSucceed) {
  backend->set_default_monitor(monitor(1920, 1080, 1.0));
  // Enough at once that several workers look for the prompt before any has made it.
  const unsigned many = std::max(16u, 4 * std::thread::hardware_concurrency());
  std::vector<std::uint64_t> asked;
  // Every request is sent before any answer is awaited, so they run concurrently. Exactly one
  // create must result, and every answer must be ok.
  for (unsigned i = 0; i < many; ++i)
    asked.push_back(backend->send_request("main", "show_prompt_window"));
  for (const auto id : asked) {
    const auto answer = backend->await_answer("main", id);
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, Json({{"ok", nullptr}}));
  }
  const auto ops = backend->ops();
  const auto creates = std::count_if(ops.begin(), ops.end(),
                                     [](const RecordedOp& op) { return op.what == "create"; });
  EXPECT_EQ(creates, 1);
}

}  // namespace
}  // namespace brelmora::testing
