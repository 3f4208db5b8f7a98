// A page that is not the program's own, even one that holds the per-run key, reaches none of
// the program's commands.
#include <gtest/gtest.h>

#include "app_fixture.hpp"

namespace brelmora::testing {
namespace {

class ForeignPage : public AppFixture {};

TEST_F(ForeignPage, OwnCommandsAreRefused) {
  for (const char* name : {"show_toast", "show_prompt_window", "record_checkin", "show_main"}) {
    SCOPED_TRACE(name);
    const auto id = backend->send_request("main", name, {{"status", "bien"}}, /*local=*/false);
    const auto answer = backend->await_answer("main", id);
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, (Json{{"err", std::string("Command ") + name + " not allowed by ACL"}}));
  }
  backend->pump_until([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_FALSE(backend->window("ambra-toast"));
  EXPECT_FALSE(backend->window("ambra-prompt"));
  // The same request from the program's own page is served.
  EXPECT_EQ(call("main", "show_toast"), (Json{{"ok", nullptr}}));
}

}  // namespace
}  // namespace brelmora::testing
