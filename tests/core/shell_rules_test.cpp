// Small rules of the shell: numbers in log lines, event names, notification sound and identity,
// the bridge's start-up data, the pool, the counting of repeated lines and whole-line writes.
#include <gmock/gmock.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "shell/core/async.hpp"
#include "shell/core/line_write.hpp"
#include "shell/core/number_format.hpp"
#include "shell/core/repeated_lines.hpp"
#include "shell/protocol/page_bridge.hpp"
#include "shell/protocol/page_protocol.hpp"
#include "shell/services/notification_rules.hpp"

namespace brelmora::testing {
namespace {

// Each case pairs a double with the exact text format_shortest must give: the fewest digits that
// read back as the same value, never in exponent form, so 1e21 comes out as a 1 and twenty-one
// zeros, and 1e-7 as "0." and six zeros before the 1.
TEST(FormatShortest, ShortestRoundTripWithoutExponent) {
  struct Case {
    double value;
    const char* text;
  };
  for (const Case& c : {Case{1920, "1920"}, Case{910.6666666666666, "910.6666666666666"},
                        Case{470.66666666666663, "470.66666666666663"}, Case{-88, "-88"},
                        Case{60, "60"}, Case{0.1, "0.1"}, Case{1e21, "1000000000000000000000"},
                        Case{1e-7, "0.0000001"}, Case{2560.0 / 1.75, "1462.857142857143"}}) {
    EXPECT_EQ(shell::format_shortest(c.value), c.text);
  }
}

// A line longer than the pipe holds takes several writes; it still arrives whole, once, with
// its newline.
TEST(LineWrite, ALineLongerThanThePipeArrivesWhole) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // The line is over four pipe buffers of 65536 bytes long, so write_line cannot send it in one
  // write and has to carry on after each partial write.
  const std::string line(4 * 65536 + 17, 'x');
  std::string got;
  // The reader drains the pipe at the same time; without it the writer would block once the pipe
  // is full. read returns 0 only after the write end is closed.
  std::thread reader([&] {
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) got.append(buffer, n);
  });
  // Closing the write end right after the write is what lets the reader see end of file, so the
  // join below can return.
  shell::write_line(fds[1], line);
  ::close(fds[1]);
  reader.join();
  ::close(fds[0]);
  // Every byte arrives once and in order, followed by exactly one newline.
  EXPECT_EQ(got, line + "\n");
}

TEST(RepeatedLines, AFewOfEachTextASecondThenACount) {
  using shell::RepeatedLines;
  using namespace std::chrono_literals;
  using Lines = std::vector<std::string>;
  RepeatedLines lines;
  // Times are passed in rather than read from the clock, so the seconds in this test are exact.
  const auto t0 = RepeatedLines::Clock::now();
  // The first three lines of a text within its second are written as they come.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(lines.admit("dropped", t0), Lines{"dropped"});
  // Within the same second every further line is only counted, here 1000 of them.
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(lines.admit("dropped", t0 + 500ms), Lines{});
  EXPECT_EQ(lines.admit("other", t0 + 600ms), Lines{"other"});  // counted apart
  // At t0 + 1s that second is over: the count goes out as one summary line, and then the new line
  // is written.
  EXPECT_EQ(lines.admit("dropped", t0 + 1s),
            (Lines{"dropped (1000 more like it not written)", "dropped"}));
  // Only one line fell in the second that began at t0 + 1s, so there is no count to report.
  EXPECT_EQ(lines.admit("dropped", t0 + 3s), Lines{"dropped"});  // nothing was counted since
  // Many different texts: the count of one whose second is over still goes out.
  RepeatedLines many;
  // Three of these are written and the fourth is counted.
  for (int i = 0; i < 4; ++i) (void)many.admit("first", t0);
  // This fills the texts up to kMostTexts, "first" included, at a time when the second of "first"
  // is already over.
  for (std::size_t i = 1; i < RepeatedLines::kMostTexts; ++i)
    (void)many.admit("text " + std::to_string(i), t0 + 2s);
  // One text past kMostTexts: the pending count of "first" is written before the new line.
  EXPECT_EQ(many.admit("one more", t0 + 2s),
            (Lines{"first (1 more like it not written)", "one more"}));
}

TEST(EventName, Rule) {
  // Valid names include letters outside ASCII, digits and the separators '/', ':', '-' and '_'.
  for (const char* good : {"record-checkin", "a", "ns/sub:name_1", "été", "日本語", "٣"}) {
    EXPECT_TRUE(shell::is_valid_event_name(good)) << good;
  }
  // The empty name, spaces, '.', '*', a control character and several raw byte sequences are all
  // rejected.
  for (const char* bad :
       {"", " ", "a b", "a.b", "a*", "\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xE2\x80\xA8", "x\x01"}) {
    EXPECT_FALSE(shell::is_valid_event_name(bad)) << bad;
  }
}

TEST(NotificationRules, OnlyTheLayersOwnSoundNamesSound) {
  // Matching is exact and case-sensitive: "default" and "DEFAULT" stay silent while "Default"
  // sounds. A number after Alarm or Call must fall in a range: "Alarm1", "Alarm11" and "Call0"
  // stay silent, while "Alarm2", "Alarm10", "Call7" and "Call10" sound.
  for (const char* silent : {"default", "", "default ", "im", "mail", "Alarm1", "Alarm11", "Call0",
                             "Reminder2", "DEFAULT"}) {
    EXPECT_EQ(shell::notification_sound(silent), std::nullopt) << silent;
  }
  for (const char* sounding : {"Default", "IM", "Mail", "Reminder", "SMS", "Alarm", "Alarm2",
                               "Alarm10", "Call", "Call7", "Call10"}) {
    EXPECT_TRUE(shell::notification_sound(sounding).has_value()) << sounding;
  }
}

TEST(NotificationRules, DevelopmentFoldersGetTheDefaultIdentity) {
  constexpr const char* id = "com.dromvale.brelmora";
  struct Case {
    const char* path;
    bool identified;
  };
  // The identity is withheld only for a program directly inside a folder ending in build/debug or
  // build/release. A subfolder, different capitals or "mybuild" still get it, and so does a
  // relative path under build/release.
  for (const Case& c :
       {Case{"/work/build/debug/src/brelmora", true}, Case{"/work/build/debug/brelmora", false},
        Case{"/work/build/release/brelmora", false}, Case{"build/release/brelmora", false},
        Case{"/work/Build/Debug/brelmora", true}, Case{"/work/mybuild/debug/brelmora", true},
        Case{"/usr/bin/brelmora", true}}) {
    EXPECT_EQ(shell::notification_identity(c.path, id).has_value(), c.identified) << c.path;
  }
  // When granted, the identity is the given id unchanged.
  EXPECT_EQ(shell::notification_identity("/usr/bin/brelmora", id), std::optional<std::string>(id));
  auto exe = shell::read_executable_path();
  ASSERT_TRUE(exe);
  // Run from the test binary, read_executable_path must name that binary.
  EXPECT_THAT(*exe, ::testing::EndsWith("core_tests"));
}

// The rule is only worth something if the build puts the program where the rule looks.
TEST(NotificationRules, TheBuiltProgramLiesAtTheTopOfItsBuildFolder) {
  const std::string program = BRELMORA_PROGRAM_PATH;
  const std::string folder = BRELMORA_BUILD_DIR;
  EXPECT_EQ(program, folder + "/brelmora");
  // When the build folder is one of the two preset folders, the rule must withhold the identity
  // from the built program; otherwise it must grant it.
  const bool preset = folder.ends_with("/build/debug") || folder.ends_with("/build/release");
  EXPECT_EQ(shell::notification_identity(program, "com.dromvale.brelmora").has_value(), !preset)
      << program;
}

TEST(PageBridge, StartupDataTravelsAsJson) {
  // The third value holds a quote and a closing script tag, so the check below shows that it comes
  // back unchanged through the script's JSON.
  const std::string script = shell::make_init_script("k3y", "ambra-prompt", "la\"bel</script>");
  EXPECT_THAT(script, ::testing::HasSubstr("__BRELMORA_INTERNALS__"));
  EXPECT_THAT(script, ::testing::HasSubstr("__BRELMORA_POST__"));
  // The bridge is a function expression that the start-up data calls: no ';' in between.
  EXPECT_THAT(script, ::testing::ContainsRegex(R"(\}\)[[:space:]]*/\*brelmora-init\*/\()"));
  // parse_init_data reads the data back out of the script, and it must equal exactly these four
  // fields.
  const auto init = shell::parse_init_data(script);
  ASSERT_TRUE(init);
  EXPECT_EQ(*init, shell::Json({{"key", "k3y"},
                                {"window", "ambra-prompt"},
                                {"webview", "la\"bel</script>"},
                                {"maxRequestBytes", shell::kPageMessageMaxBytes}}));
}

TEST(AsyncPool, RunsTasksConcurrently) {
  // Two tasks that wait for each other finish only when they run at the same time.
  std::atomic<int> arrived{0};
  std::atomic<int> done{0};
  for (int i = 0; i < 2; ++i) {
    shell::spawn_task([&] {
      ++arrived;
      // Each task gives up after 5 seconds, so a pool that ran them one after the other would
      // still end the test, with the first wait timed out.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (arrived.load() < 2 && std::chrono::steady_clock::now() < deadline) {
        shell::sleep_thread(std::chrono::milliseconds(1));
      }
      ++done;
    });
  }
  // This deadline is longer than a task's own 5-second wait, so even tasks run in turn are counted
  // as done.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (done.load() < 2 && std::chrono::steady_clock::now() < deadline) {
    shell::sleep_thread(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(done.load(), 2);
  if (std::thread::hardware_concurrency() >= 2) {
    EXPECT_EQ(arrived.load(), 2);
  }
}

}  // namespace
}  // namespace brelmora::testing
