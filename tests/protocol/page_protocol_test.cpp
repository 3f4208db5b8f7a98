// The page protocol end to end: key check, access check, routing, rejections and events.
#include <gmock/gmock.h>

#include "app_fixture.hpp"

namespace brelmora::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class PageProtocol : public AppFixture {};

// Each case is a name that misses a command only slightly (an extra or missing letter, another
// case, an empty name), a plugin command the main page may not use or that does not exist, or a
// real command with arguments of the wrong type; every one must come back as an error answer,
// never reach a command body.
TEST_F(PageProtocol, RejectsWhatNoCommandServes) {
  struct Case {
    const char* window;
    const char* cmd;
    Json args;
    const char* rejection;
  };
  // The empty name gives "Command  not found" with two spaces, because the rejection text puts the
  // name as given between the two words.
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
    // A prefix match is used because the invalid-argument rejections go on after the colon with a
    // detail that this test does not pin down.
    EXPECT_THAT(answer["err"].get<std::string>(), ::testing::StartsWith(c.rejection));
  }
  // None of them reached a command body: no window was touched, no event sent.
  EXPECT_TRUE(backend->ops().empty()) << ::testing::PrintToString(op_names(backend->ops()));
}

TEST_F(PageProtocol, UnknownNamesStartNoTask) {
  // Answered synchronously on the loop thread: no pool task was needed to refuse.
  for (const char* cmd : {"show_main_", "show_Main", "plugin:window|set_title"}) {
    // The answer is looked for right after sending, with no pumping and no awaiting in between, so
    // it must already be there when send_request returns.
    const auto id = backend->send_request("main", cmd);
    EXPECT_TRUE(backend->answer("main", id).has_value()) << cmd;
  }
}

TEST_F(PageProtocol, AccessCheckFollowsTheCallingWindow) {
  open("ambra-prompt");
  open("stranger");
  // The same command with the same arguments is served for one window and refused for the other:
  // the access check depends on the label of the page that calls, not on the command alone.
  EXPECT_TRUE(call("ambra-prompt", "plugin:event|emit", {{"event", "x"}}).contains("ok"));
  const Json refused = call("stranger", "plugin:event|emit", {{"event", "x"}});
  EXPECT_EQ(refused, Json({{"err", "Command plugin:event|emit not allowed by ACL"}}));
}

TEST_F(PageProtocol, WrongKeyIsDroppedWithOneLineNamingNoKey) {
  const std::string key = backend->run_key("main");
  // The per-run key is 20 characters; the bad keys are another string of the same length, null and
  // the real key with one character added (21), so neither the length nor the prefix alone lets a
  // request through.
  ASSERT_EQ(key.size(), 20u);
  for (const Json& bad_key : {Json("0000000000000000000a"), Json(nullptr), Json(key + "x")}) {
    Json request = {{"cmd", "show_main"},
                    {"args", Json::object()},
                    {"callback", 1},
                    {"error", 2},
                    {"key", bad_key}};
    ::testing::internal::CaptureStderr();
    backend->send_raw("main", request.dump());
    // Pumping for 30 ms leaves time for any answer or window operation to happen; the checks after
    // the loop then show that none did.
    backend->pump_until([] { return false; }, std::chrono::milliseconds(30));
    const std::string err = ::testing::internal::GetCapturedStderr();
    // Exactly one line per dropped request, and it must quote neither the real key nor the wrong
    // one.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_THAT(err, Not(HasSubstr(key)));
    if (bad_key.is_string()) {
      EXPECT_THAT(err, Not(HasSubstr(bad_key.get<std::string>())));
    }
  }
  EXPECT_TRUE(backend->deliveries("main").empty());
  EXPECT_TRUE(backend->ops().empty());
}

TEST_F(PageProtocol, AFloodOfWrongKeysWritesAFewLines) {
  const Json request = {{"cmd", "show_main"}, {"callback", 1}, {"error", 2}, {"key", "wrong"}};
  const std::string text = request.dump();
  ::testing::internal::CaptureStderr();
  // 36,200 identical requests with a wrong key: with one line per drop that would be 36,200 lines,
  // so the bound of 200 shows that the log lines are limited over time while at least one line
  // still tells of the drops.
  for (int i = 0; i < 36'200; ++i) backend->send_raw("main", text);
  const std::string err = ::testing::internal::GetCapturedStderr();
  // However long the flood took here, at most a few lines a second of it.
  const auto lines = std::count(err.begin(), err.end(), '\n');
  EXPECT_GE(lines, 1);
  EXPECT_LE(lines, 200) << err.substr(0, 2000);
  EXPECT_THAT(err, HasSubstr("Brelmora: page request dropped: the per-run key does not match\n"));
  EXPECT_TRUE(backend->deliveries("main").empty());
}

TEST_F(PageProtocol, MalformedRequestsAreDroppedWithoutAnswer) {
  const std::string key = backend->run_key("main");
  // Each text lacks something needed to answer: it is not JSON, not an object, has no slots or no
  // key, has a command name that is not a string, a negative or string callback slot, or a name
  // with bytes that are not valid UTF-8.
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
    const std::string err = ::testing::internal::GetCapturedStderr();
    // Every malformed request writes exactly one line and gets no delivery at all, not even an
    // error answer.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  }
  backend->pump_until([] { return false; }, std::chrono::milliseconds(30));
  EXPECT_TRUE(backend->deliveries("main").empty());
}

// A request as the bridge writes it: slots and key first, then the command and its arguments.
std::string bridge_request(const std::string& key, std::uint64_t callback, const std::string& cmd,
                           const std::string& args_text) {
  // The error slot is always callback + 1, so callback 10 gives slots 10 and 11; the command name
  // goes through Json so it is escaped, while the arguments and the key are pasted in as raw text,
  // which lets the tests build nesting or sizes that a Json value could not.
  return R"({"callback":)" + std::to_string(callback) + R"(,"error":)" +
         std::to_string(callback + 1) + R"(,"key":")" + key + R"(","cmd":)" + Json(cmd).dump() +
         R"(,"args":)" + args_text + "}";
}

std::string nested_arrays(std::size_t depth) {
  // For example depth 3 gives "[[[]]]".
  return std::string(depth, '[') + std::string(depth, ']');
}

TEST_F(PageProtocol, RequestsBeyondTheBoundsAreRefusedNotCrashed) {
  listen("main", "deep");
  const std::string key = backend->run_key("main");
  const std::string emit = "plugin:event|emit";
  // The root is level 1, the arguments level 2, the payload level 3 and on.
  const std::string at_limit = R"({"event":"deep","payload":)" + nested_arrays(126) + "}";
  const std::string too_deep = R"({"event":"deep","payload":)" + nested_arrays(127) + "}";
  // 300,000 arrays plus the root and the arguments make 300,002 levels, which must be refused
  // rather than crash the reader.
  const std::string very_deep = R"({"event":"deep","payload":)" + nested_arrays(300000) + "}";
  // The arguments come first and the slots only after 1000 levels of nesting, yet the rejection
  // must still arrive on callback 90: the slots are found even behind the part that is too deep.
  const std::string deep_then_slots =
      R"({"args":{"event":"deep","payload":)" + nested_arrays(1000) + R"(},"callback":90,)" +
      R"("error":91,"key":")" + key + R"(","cmd":"plugin:event|emit"})";
  // Exactly the cap in bytes, then one more.
  const std::string frame = bridge_request(key, 0, emit, R"({"event":"deep","payload":""})");
  // Slots 10 and 11 (or 12 and 13) take two digits more than 0 and 1.
  const std::size_t pad = shell::kPageMessageMaxBytes - frame.size() - 2;
  const auto sized = [&](std::size_t n) {
    return R"({"event":"deep","payload":")" + std::string(n, 'x') + "\"}";
  };
  const struct {
    std::string name;
    std::string text;
    std::uint64_t callback;
    const char* rejection;  // nullptr: accepted
  } cases[] = {
      {"depth 128", bridge_request(key, 80, emit, at_limit), 80, nullptr},
      {"depth 129", bridge_request(key, 82, emit, too_deep), 82,
       "invalid request: the message is nested deeper than 128 levels"},
      {"depth 300,002", bridge_request(key, 84, emit, very_deep), 84,
       "invalid request: the message is nested deeper than 128 levels"},
      {"slots after the deep part", deep_then_slots, 90,
       "invalid request: the message is nested deeper than 128 levels"},
      {"1 MiB", bridge_request(key, 10, emit, sized(pad)), 10, nullptr},
      {"1 MiB + 1", bridge_request(key, 12, emit, sized(pad + 1)), 12,
       "invalid request: the message is larger than 1048576 bytes"},
      {"lone surrogate", bridge_request(key, 86, "record_checkin", R"({"status":"\ud800"})"), 86,
       "invalid request: the message is not valid JSON ("},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.name.starts_with("1 MiB")) {
      // Checks that the padding arithmetic above really gives the cap for the accepted case and
      // cap + 1 for the refused one.
      EXPECT_EQ(c.text.size(), shell::kPageMessageMaxBytes + (c.rejection ? 1 : 0));
    }
    const auto before = events_seen("main").size();
    backend->send_raw("main", c.text);
    const auto answer = backend->await_answer("main", c.callback);
    ASSERT_TRUE(answer) << "no answer";
    if (c.rejection == nullptr) {
      EXPECT_EQ(*answer, Json({{"ok", nullptr}}));
      // An accepted emit must reach the main page's "deep" listener exactly once; a refused one
      // must add no event.
      EXPECT_EQ(events_seen("main").size(), before + 1);
    } else {
      ASSERT_TRUE(answer->contains("err")) << answer->dump();
      EXPECT_THAT((*answer)["err"].get<std::string>(), ::testing::StartsWith(c.rejection));
      EXPECT_EQ(events_seen("main").size(), before);
    }
  }
  // A valid four-byte UTF-8 character is accepted, so the lone-surrogate refusal above comes from
  // the unpaired escape, not from characters outside the basic plane.
  EXPECT_THAT(call("main", "record_checkin", {{"status", "\xF0\x9D\x84\x9E"}}),
              Json({{"ok", nullptr}}));
}

TEST_F(PageProtocol, UnreadableRequestsWithoutTheirSlotsOrKeyAreDropped) {
  const std::string key = backend->run_key("main");
  const std::string deep = R"({"event":"x","payload":)" + nested_arrays(200) + "}";
  const std::string huge = R"({"event":"x","payload":")" + std::string(2'000'000, 'x') + "\"}";
  // Each request here cannot be answered: the key is wrong, the oversized arguments come before
  // any slot, or the error slot is missing; so each is dropped with one line and no delivery.
  const std::string cases[] = {
      bridge_request("0000000000000000000a", 1, "plugin:event|emit", deep),  // wrong key
      bridge_request("0000000000000000000a", 3, "plugin:event|emit", huge),
      // Over the size cap with the arguments first: nothing before them to answer to.
      R"({"args":)" + huge + R"(,"callback":5,"error":6,"key":")" + key + R"(","cmd":"x"})",
      R"({"callback":7,"key":")" + key + R"(","args":)" + deep + "}",  // no error slot
  };
  for (const std::string& text : cases) {
    ::testing::internal::CaptureStderr();
    backend->send_raw("main", text);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_THAT(err, Not(HasSubstr(key)));
  }
  backend->pump_until([] { return false; }, std::chrono::milliseconds(30));
  EXPECT_TRUE(backend->deliveries("main").empty());
}

TEST_F(PageProtocol, OneDeliveryPerPageAndABoundOnListeners) {
  open("ambra-prompt");
  std::vector<std::uint64_t> ids;
  // Fills the main page up to the listener bound with handlers 1, 2, 3 and so on, keeping the ids
  // in registration order.
  for (std::uint64_t h = 1; h <= shell::kMaxListenersPerWebView; ++h) {
    ids.push_back(listen("main", "many", h));
  }
  const Json refused = call("main", "plugin:event|listen",
                            {{"event", "many"}, {"target", {{"kind", "Any"}}}, {"handler", 9999}});
  // One more listener is refused with the bound named in the text; another page still has room of
  // its own.
  EXPECT_EQ(refused, Json({{"err", "too many listeners in this page: at most 256"}}));
  listen("ambra-prompt", "many", 5);

  EXPECT_TRUE(handle().emit_event("many", 42));
  backend->run_pending();
  // One message to each page, naming every listener of that page in order of registration.
  const auto deliveries = [&](const std::string& w) {
    std::vector<Json> out;
    for (const Json& m : backend->deliveries(w)) {
      if (m.contains("event")) out.push_back(m);
    }
    return out;
  };
  ASSERT_EQ(deliveries("main").size(), 1u);
  ASSERT_EQ(deliveries("ambra-prompt").size(), 1u);
  const Json message = deliveries("main")[0];
  EXPECT_EQ(message["payload"], 42);
  ASSERT_EQ(message["listeners"].size(), ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i) {
    // Entry i pairs the listener id with its handler, and handlers started at 1, so the first
    // entry is [ids[0], 1].
    EXPECT_EQ(message["listeners"][i], Json::array({ids[i], i + 1}));
  }
  // A freed place can be taken again.
  EXPECT_EQ(call("main", "plugin:event|unlisten", {{"event", "many"}, {"eventId", ids[0]}}),
            Json({{"ok", nullptr}}));
  // After one unlisten, the page is back under the bound and this extra listener must be taken
  // again.
  listen("main", "many", 10000);
}

TEST_F(PageProtocol, AnswersGoOnlyToTheAskingPage) {
  open("ambra-prompt");
  const auto id = backend->send_request("ambra-prompt", "show_main");
  ASSERT_TRUE(backend->await_answer("ambra-prompt", id));
  EXPECT_TRUE(backend->deliveries("main").empty());
}

TEST_F(PageProtocol, LateAnswerForAGoneWebViewIsDropped) {
  open("ambra-prompt");
  const auto id = backend->send_request("ambra-prompt", "show_main");
  // The window goes (and comes back under the same label) before the task answers.
  backend->user_close("ambra-prompt");
  // The label comes back, but the late answer belongs to the closed page and must not reach the
  // new one.
  open("ambra-prompt");
  backend->pump_until([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_FALSE(backend->answer("ambra-prompt", id).has_value());
}

TEST_F(PageProtocol, EventsReachEveryListeningPageAndOnlyThose) {
  open("ambra-prompt");
  open("ambra-toast");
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
  ASSERT_TRUE(backend->apply("main", shell::WindowOperation::hide()));
  // Main is hidden but still gets the event: its count goes from 1 to 2.
  EXPECT_TRUE(handle().emit_event("record-checkin", "ignore"));
  EXPECT_EQ(events_seen("main").size(), 2u);

  // Two listeners in one page: one delivery each.
  const auto second = listen("main", "record-checkin", 13);
  EXPECT_NE(second, main_id);
  // Two listeners for "record-checkin" now, so one emit adds two events: 2 becomes 4.
  EXPECT_TRUE(handle().emit_event("record-checkin", "yeux"));
  EXPECT_EQ(events_seen("main").size(), 4u);

  // Unlisten stops that listener only.
  EXPECT_EQ(
      call("main", "plugin:event|unlisten", {{"event", "record-checkin"}, {"eventId", main_id}}),
      Json({{"ok", nullptr}}));
  // Only the listener with handler 13 remains, so the count goes from 4 to 5 and the newest event
  // names handler 13.
  EXPECT_TRUE(handle().emit_event("record-checkin", "stress"));
  const auto after = events_seen("main");
  ASSERT_EQ(after.size(), 5u);
  EXPECT_EQ(after.back()["handler"], 13);
}

TEST_F(PageProtocol, ListenersGoWithTheirWindow) {
  open("ambra-prompt");
  listen("ambra-prompt", "snooze-timer");
  // Closing drops the page's listeners; the window opened again under the same label hears nothing
  // until it listens anew.
  backend->user_close("ambra-prompt");
  open("ambra-prompt");
  EXPECT_TRUE(handle().emit_event("snooze-timer", 5));
  EXPECT_TRUE(events_seen("ambra-prompt").empty());
}

TEST_F(PageProtocol, AReloadedPageHearsOnlyWhatItRegistersAgain) {
  listen("main", "record-checkin", 21);
  // Listeners made before the reload are gone: only handler 22 hears the event, once.
  backend->reload_page("main");
  listen("main", "record-checkin", 22);
  EXPECT_TRUE(handle().emit_event("record-checkin", "bien"));
  const auto seen = events_seen("main");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0]["handler"], 22);
}

TEST_F(PageProtocol, EventNamesAreChecked) {
  // Empty names, spaces, dots, quotes and emoji are refused on every path: emitting from the
  // native side, emitting from a page and listening.
  for (const char* bad : {"", "with space", "dot.name", "quote\"", "emoji-\xF0\x9F\x98\x80"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(handle().emit_event(bad, nullptr));
    EXPECT_TRUE(call("main", "plugin:event|emit", {{"event", bad}}).contains("err"));
    EXPECT_TRUE(
        call("main", "plugin:event|listen", {{"event", bad}, {"handler", 1}}).contains("err"));
  }
  // A colon, slash, underscore, hyphen and letters outside ASCII are all allowed in an event name.
  EXPECT_TRUE(handle().emit_event("ns:été/évé_1-x", nullptr));
}

TEST_F(PageProtocol, TextsArriveIntactAsJson) {
  listen("main", "tricky");
  // The payload mixes a quote, a script closing tag, a backslash, a multi-byte character and a
  // newline; it must come back unchanged.
  const std::string tricky = "quote\" </script> back\\slash \xE2\x80\xA8 line\nend";
  EXPECT_TRUE(
      call("main", "plugin:event|emit", {{"event", "tricky"}, {"payload", tricky}}).contains("ok"));
  const auto seen = events_seen("main");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0]["payload"], tricky);
  // Rejection texts carry the name as given.
  const std::string name = "x\"</script>\\\xE2\x80\xA8";
  EXPECT_EQ(call("main", name), Json({{"err", "Command " + name + " not found"}}));
}

TEST_F(PageProtocol, WindowCloseIsACloseRequest) {
  open("ambra-prompt");
  // For a window other than main, a close request destroys it, so the back end and the handle both
  // lose the label.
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
  EXPECT_EQ(a->size(), 20u);
  // Two keys made one after the other differ; in Z85 every 4 bytes become 5 characters, so 20
  // characters stand for 16 bytes.
  EXPECT_NE(*a, *b);
  // The reference vector of the Z85 definition.
  const unsigned char hello[] = {0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
  // The 8 bytes of the reference vector must encode to exactly the 10 characters given.
  EXPECT_EQ(shell::z85_encode(std::string_view(reinterpret_cast<const char*>(hello), 8)),
            "HelloWorld");
}

}  // namespace
}  // namespace brelmora::testing
