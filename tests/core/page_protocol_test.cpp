// The page protocol end to end: key check, access check, routing, rejections and events.
#include <gmock/gmock.h>

#include "app_fixture.hpp"

namespace brelmora::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class PageProtocol : public AppFixture {};

TEST_F(PageProtocol, RejectsWhatNoCommandServes) {
  struct Case {
    const char* window;
    const char* cmd;
    Json args;
    const char* rejection;
  };
  // Names that match no app command exactly get "not found". A "plugin:" name is checked against
  // the ACL first: opener|open_url passes the ACL but still gets "not found", while set_title is
  // refused by the ACL. A missing or wrongly typed argument gets the "invalid args" prefix, and
  // StartsWith leaves the details after it free.
  const Case cases[] = {
      {"main", "show_mains", {}, "Command show_mains not found"},
      {"main", "Show_main", {}, "Command Show_main not found"},
      {"main", "SHOW_PROMPT_WINDOW", {}, "Command SHOW_PROMPT_WINDOW not found"},
      {"main", "record_checkinx", {}, "Command record_checkinx not found"},
      {"main", "", {}, "Command  not found"},
      {"main", "launch_eyes_exercis", {}, "Command launch_eyes_exercis not found"},
      {"main",
       "plugin:window|set_title",
       {{"title", "x"}},
       "Command plugin:window|set_title not allowed by ACL"},
      {"main", "plugin:window|hide", {}, "Command plugin:window|hide not allowed by ACL"},
      {"main", "plugin:nothing|at_all", {}, "Command plugin:nothing|at_all not allowed by ACL"},
      {"main",
       "plugin:opener|open_url",
       {{"url", "https://example.org"}},
       "Command plugin:opener|open_url not found"},
      {"main", "plugin:window|title", {}, "Command plugin:window|title not found"},
      {"main", "snooze_prompt", {}, "invalid args `minutes` for command `snooze_prompt`: "},
      {"main",
       "snooze_prompt",
       {{"minutes", "5"}},
       "invalid args `minutes` for command `snooze_prompt`: "},
      {"main",
       "record_checkin",
       {{"status", 3}},
       "invalid args `status` for command `record_checkin`: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cmd);
    const Json answer = call(c.window, c.cmd, c.args);
    ASSERT_TRUE(answer.contains("err")) << answer.dump();
    EXPECT_THAT(answer["err"].get<std::string>(), ::testing::StartsWith(c.rejection));
  }
  // None of them reached a command body: no window was touched, no event sent.
  EXPECT_TRUE(backend->ops().empty()) << ::testing::PrintToString(op_names(backend->ops()));
}

TEST_F(PageProtocol, UnknownNamesStartNoTask) {
  // Answered synchronously on the loop thread: no pool task was needed to refuse.
  for (const char* cmd : {"show_main_", "show_Main", "plugin:window|set_title"}) {
    // The answer is already there right after sending, with no pumping, so refusals are produced
    // on the loop thread itself.
    const auto id = backend->send_request("main", cmd);
    EXPECT_TRUE(backend->answer("main", id).has_value()) << cmd;
  }
}

TEST_F(PageProtocol, AccessCheckFollowsTheCallingWindow) {
  open("ambra-prompt");
  // "stranger" matches none of the granted window patterns, so the same emit that ambra-prompt may
  // send is refused for it.
  open("stranger");
  EXPECT_TRUE(call("ambra-prompt", "plugin:event|emit", {{"event", "x"}}).contains("ok"));
  const Json refused = call("stranger", "plugin:event|emit", {{"event", "x"}});
  EXPECT_EQ(refused, Json({{"err", "Command plugin:event|emit not allowed by ACL"}}));
}

TEST_F(PageProtocol, WrongKeyIsDroppedWithOneLineNamingNoKey) {
  // The run key is 20 characters long.
  const std::string key = backend->run_key("main");
  ASSERT_EQ(key.size(), 20u);
  // Each of these keys differs from the run key. The request is dropped with exactly one stderr
  // line, and that line contains neither the run key nor the key that was sent.
  for (const Json& bad_key : {Json("0000000000000000000a"), Json(nullptr), Json(key + "x")}) {
    Json request = {{"cmd", "show_main"},
                    {"args", Json::object()},
                    {"callback", 1},
                    {"error", 2},
                    {"key", bad_key}};
    ::testing::internal::CaptureStderr();
    backend->send_raw("main", request.dump());
    // Pumps for 30 ms so any work the request might have started gets time to run before nothing
    // is asserted.
    backend->pump_until([] { return false; }, std::chrono::milliseconds(30));
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_THAT(err, Not(HasSubstr(key)));
    if (bad_key.is_string()) {
      EXPECT_THAT(err, Not(HasSubstr(bad_key.get<std::string>())));
    }
  }
  EXPECT_TRUE(backend->deliveries("main").empty());
  EXPECT_TRUE(backend->ops().empty());
}

TEST_F(PageProtocol, MalformedRequestsAreDroppedWithoutAnswer) {
  const std::string key = backend->run_key("main");
  // The cases cover text that is not JSON, JSON that is not an object, missing fields or a missing
  // key, a non-string command, a negative or string callback, and a command name that is not valid
  // UTF-8.
  const std::string cases[] = {
      "",
      "{",
      "[1,2]",
      "\"text\"",
      "{\"cmd\":\"show_main\"}",
      R"({"cmd":"show_main","callback":1,"error":2})",
      R"({"cmd":5,"callback":1,"error":2,"key":")" + key + "\"}",
      R"({"cmd":"show_main","callback":-1,"error":2,"key":")" + key + "\"}",
      R"({"cmd":"show_main","callback":"1","error":2,"key":")" + key + "\"}",
      std::string("{\"cmd\":\"show_main\xff\xfe\",\"callback\":1,\"error\":2,\"key\":\"") + key +
          "\"}",
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    ::testing::internal::CaptureStderr();
    backend->send_raw("main", text);
    // stderr is read before any pumping, so the single log line for each malformed request is
    // written synchronously.
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  }
  backend->pump_until([] { return false; }, std::chrono::milliseconds(30));
  EXPECT_TRUE(backend->deliveries("main").empty());
}

TEST_F(PageProtocol, AnswersGoOnlyToTheAskingPage) {
  open("ambra-prompt");
  const auto id = backend->send_request("ambra-prompt", "show_main");
  // The answer goes to the web view that asked, and no other page receives it.
  ASSERT_TRUE(backend->await_answer("ambra-prompt", id));
  EXPECT_TRUE(backend->deliveries("main").empty());
}

TEST_F(PageProtocol, LateAnswerForAGoneWebViewIsDropped) {
  open("ambra-prompt");
  const auto id = backend->send_request("ambra-prompt", "show_main");
  // The window goes (and comes back under the same label) before the task answers.
  backend->user_close("ambra-prompt");
  open("ambra-prompt");
  backend->pump_until([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_FALSE(backend->answer("ambra-prompt", id).has_value());
}

TEST_F(PageProtocol, EventsReachEveryListeningPageAndOnlyThose) {
  open("ambra-prompt");
  open("ambra-toast");
  // listen returns the listener id that each delivery carries, along with the page's handler
  // number.
  const auto main_id = listen("main", "record-checkin", 11);
  listen("ambra-toast", "other-event", 12);

  // A page emits: the main page's listener gets it, the emitter (no listener) and the page
  // listening for another name get nothing.
  EXPECT_TRUE(
      call("ambra-prompt", "plugin:event|emit", {{"event", "record-checkin"}, {"payload", "bien"}})
          .contains("ok"));
  const auto seen = events_seen("main");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(
      seen[0],
      Json({{"event", "record-checkin"}, {"id", main_id}, {"handler", 11}, {"payload", "bien"}}));
  EXPECT_TRUE(events_seen("ambra-prompt").empty());
  EXPECT_TRUE(events_seen("ambra-toast").empty());

  // A hidden window keeps its listeners; the emitter's own listener hears its own event.
  backend->apply("main", shell::WindowOperation::hide());
  EXPECT_TRUE(handle().emit_event("record-checkin", "ignore"));
  // Counting: 1 from the page emit, then 2 after the hidden window's emit, 4 after a second
  // listener makes each emit deliver twice, and 5 after the unlisten, with handler 13 only.
  EXPECT_EQ(events_seen("main").size(), 2u);

  // Two listeners in one page: one delivery each.
  const auto second = listen("main", "record-checkin", 13);
  EXPECT_NE(second, main_id);
  EXPECT_TRUE(handle().emit_event("record-checkin", "yeux"));
  EXPECT_EQ(events_seen("main").size(), 4u);

  // Unlisten stops that listener only.
  EXPECT_EQ(
      call("main", "plugin:event|unlisten", {{"event", "record-checkin"}, {"eventId", main_id}}),
      Json({{"ok", nullptr}}));
  EXPECT_TRUE(handle().emit_event("record-checkin", "stress"));
  const auto after = events_seen("main");
  ASSERT_EQ(after.size(), 5u);
  EXPECT_EQ(after.back()["handler"], 13);
}

TEST_F(PageProtocol, ListenersGoWithTheirWindow) {
  open("ambra-prompt");
  listen("ambra-prompt", "snooze-timer");
  // Closing a window drops its listeners, so the reopened page under the same label hears nothing.
  backend->user_close("ambra-prompt");
  open("ambra-prompt");
  EXPECT_TRUE(handle().emit_event("snooze-timer", 5));
  EXPECT_TRUE(events_seen("ambra-prompt").empty());
}

TEST_F(PageProtocol, AReloadedPageHearsOnlyWhatItRegistersAgain) {
  listen("main", "record-checkin", 21);
  // A reload clears the page's listeners, so only handler 22, registered afterwards, receives the
  // event.
  backend->reload_page("main");
  listen("main", "record-checkin", 22);
  EXPECT_TRUE(handle().emit_event("record-checkin", "bien"));
  const auto seen = events_seen("main");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0]["handler"], 22);
}

TEST_F(PageProtocol, EventNamesAreChecked) {
  // Each bad name is refused by the host's emit_event and by a page's emit and listen alike.
  for (const char* bad : {"", "with space", "dot.name", "quote\"", "emoji-\xF0\x9F\x98\x80"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(handle().emit_event(bad, nullptr));
    EXPECT_TRUE(call("main", "plugin:event|emit", {{"event", bad}}).contains("err"));
    EXPECT_TRUE(
        call("main", "plugin:event|listen", {{"event", bad}, {"handler", 1}}).contains("err"));
  }
  // The accepted name shows that accented letters, ':', '/', '_' and '-' are allowed.
  EXPECT_TRUE(handle().emit_event("ns:été/évé_1-x", nullptr));
}

TEST_F(PageProtocol, TextsArriveIntactAsJson) {
  listen("main", "tricky");
  // A quote, a closing script tag, a backslash, a non-ASCII line separator and a newline must all
  // survive the trip to the page unchanged.
  const std::string tricky = "quote\" </script> back\\slash \xE2\x80\xA8 line\nend";
  EXPECT_TRUE(
      call("main", "plugin:event|emit", {{"event", "tricky"}, {"payload", tricky}}).contains("ok"));
  const auto seen = events_seen("main");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0]["payload"], tricky);
  // Rejection texts carry the name as given.
  const std::string name = "x\"</script>\\\xE2\x80\xA8";
  // A rejection text repeats the command name exactly as it was sent, special characters included.
  EXPECT_EQ(call("main", name), Json({{"err", "Command " + name + " not found"}}));
}

TEST_F(PageProtocol, WindowCloseIsACloseRequest) {
  open("ambra-prompt");
  // A page calling window close is handled like a user close request: the prompt is destroyed and
  // unregistered.
  EXPECT_EQ(call("ambra-prompt", "plugin:window|close", {{"label", "ambra-prompt"}}),
            Json({{"ok", nullptr}}));
  EXPECT_FALSE(backend->exists("ambra-prompt"));
  EXPECT_FALSE(handle().get_window("ambra-prompt"));

  // "main" only hides (a notification area shows the tray icon).
  ASSERT_TRUE(backend->tray_service().add_icon({}));
  EXPECT_EQ(call("main", "plugin:window|close", {{"label", "main"}}), Json({{"ok", nullptr}}));
  EXPECT_TRUE(backend->exists("main"));
  EXPECT_FALSE(backend->window("main")->visible);
  EXPECT_TRUE(handle().get_window("main"));
}

TEST(RunKey, IsTwentyZ85CharactersAndNewEachTime) {
  auto a = shell::generate_run_key();
  auto b = shell::generate_run_key();
  ASSERT_TRUE(a && b);
  // Z85 turns every 4 bytes into 5 characters, so 20 characters stand for 16 random bytes. Two
  // calls must give different keys.
  EXPECT_EQ(a->size(), 20u);
  EXPECT_NE(*a, *b);
  // The reference vector of the Z85 definition.
  const unsigned char hello[] = {0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
  // The 8 input bytes encode to 10 characters, the expected output given by the Z85 definition.
  EXPECT_EQ(shell::z85_encode(std::string_view(reinterpret_cast<const char*>(hello), 8)),
            "HelloWorld");
}

}  // namespace
}  // namespace brelmora::testing
