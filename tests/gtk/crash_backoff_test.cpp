// The wait before a crashed page is reloaded: doubling from one second, capped, and none once
// the process has ended too often within a minute; ends older than a minute no longer count.
#include "shell/gtk/crash_backoff.hpp"

#include <gtest/gtest.h>

namespace {

using shell::gtk::CrashBackoff;
using namespace std::chrono_literals;

TEST(CrashBackoff, DoublesThenStopsWithinAMinute) {
  struct Case {
    const char* name;
    std::vector<std::chrono::milliseconds> at;  // ends, from the first
    std::optional<std::chrono::milliseconds> last_wait;
  };
  const Case cases[] = {
      {"first end", {0ms}, 1000ms},
      {"second", {0ms, 1500ms}, 2000ms},
      {"fourth", {0ms, 1s, 3s, 7s}, 8000ms},
      {"fifth within the minute", {0ms, 1s, 3s, 7s, 15s}, std::nullopt},
      {"ends a minute apart never stop", {0ms, 60s, 120s, 180s, 240s, 300s}, 1000ms},
      {"the oldest falls out", {0ms, 1s, 3s, 7s, 60500ms}, 8000ms},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CrashBackoff backoff;
    const auto start = CrashBackoff::Clock::now();
    std::optional<std::chrono::milliseconds> wait;
    for (auto at : c.at) wait = backoff.crashed(start + at);
    EXPECT_EQ(wait, c.last_wait);
  }
  // A window given in its place counts the same way over its own length.
  CrashBackoff longer(10min);
  const auto from = CrashBackoff::Clock::now();
  for (auto at : {0min, 2min, 4min, 6min}) (void)longer.crashed(from + at);
  EXPECT_EQ(longer.crashed(from + 8min), std::nullopt);
  CrashBackoff again(10min);
  for (auto at : {0min, 2min, 4min, 6min}) (void)again.crashed(from + at);
  EXPECT_EQ(again.crashed(from + 10min), std::optional(8000ms)) << "the first end fell out";

  CrashBackoff backoff;
  const auto start = CrashBackoff::Clock::now();
  for (int i = 0; i < 5; ++i) (void)backoff.crashed(start);
  backoff.reset();  // the user reloaded by hand
  EXPECT_EQ(backoff.crashed(start), std::optional(1000ms));
}

}  // namespace
