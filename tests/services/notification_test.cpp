// The notification service as the fake notification server receives it.
#include <glib.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "child_process.hpp"
#include "shell/gtk/services_gtk.hpp"

namespace {

using brelmora_test::ChildProcess;
using nlohmann::json;
using shell::Notification;

const std::string kFake = std::string(BRELMORA_FAKES_DIR) + "/fake_notification_server.py";
constexpr const char* kTitle = "Pause bien-être";
constexpr const char* kBody = "Il est temps de faire une pause pour vos yeux !";

class NotificationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) {
      GTEST_SKIP() << "needs a session bus: run inside scripts/with-test-env";
    }
    // As in the program: the default main context runs on its own thread while display()
    // is called from another one.
    loop_ = g_main_loop_new(nullptr, FALSE);
    loop_thread_ = std::thread([loop = loop_] { g_main_loop_run(loop); });
  }

  void TearDown() override {
    if (loop_ == nullptr) return;
    g_main_loop_quit(loop_);
    loop_thread_.join();
    g_main_loop_unref(loop_);
  }

  std::unique_ptr<ChildProcess> start_server(std::vector<std::string> extra = {}) {
    std::vector<std::string> argv{"/usr/bin/python3", kFake};
    argv.insert(argv.end(), extra.begin(), extra.end());
    auto server = std::make_unique<ChildProcess>(argv);
    const auto ready = server->read_line();
    EXPECT_TRUE(ready && json::parse(*ready)["event"] == "ready");
    return server;
  }

  static json next_notify(ChildProcess& server) {
    const auto line = server.wait_for_line("{\"event\": \"notify\"");
    return line ? json::parse(*line) : json();
  }

  GMainLoop* loop_ = nullptr;
  std::thread loop_thread_;
  std::unique_ptr<shell::NotificationService> service_ = shell::gtk::make_notification_service();
};

TEST_F(NotificationTest, IdentityAndSoundRulesReachTheServer) {
  auto server = start_server();
  const struct {
    const char* name;
    std::optional<std::string> identity;
    std::optional<std::string> sound;
  } cases[] = {
      {"identity, silent", "com.dromvale.brelmora", std::nullopt},
      {"default identity, silent", std::nullopt, std::nullopt},
      {"identity, named sound", "com.dromvale.brelmora", "message-new-instant"},
      {"default identity after an identity", std::nullopt, "bell"},
  };
  std::optional<std::string> default_app_name;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(service_->display({kTitle, kBody, c.sound, c.identity}).has_value());
    const json got = next_notify(*server);
    ASSERT_TRUE(got.is_object());
    EXPECT_EQ(got["summary"], kTitle);
    EXPECT_EQ(got["body"], kBody);
    EXPECT_EQ(got["expire_timeout"], -1);
    EXPECT_EQ(got["actions"], json::array());
    const json& hints = got["hints"];
    if (c.identity) {
      EXPECT_EQ(got["app_name"], *c.identity);
      EXPECT_EQ(hints.value("desktop-entry", json()), *c.identity);
    } else {
      EXPECT_FALSE(hints.contains("desktop-entry"));
      const std::string app_name = got["app_name"];
      EXPECT_FALSE(app_name.empty());
      EXPECT_NE(app_name, "com.dromvale.brelmora");
      if (default_app_name) {
        EXPECT_EQ(app_name, *default_app_name);
      }
      default_app_name = app_name;
    }
    if (c.sound) {
      EXPECT_EQ(hints.value("sound-name", json()), *c.sound);
      EXPECT_FALSE(hints.contains("suppress-sound"));
    } else {
      EXPECT_EQ(hints.value("suppress-sound", json()), true);
      EXPECT_FALSE(hints.contains("sound-name"));
    }
  }
}

TEST_F(NotificationTest, ServerErrorComesBackAsTheErrorText) {
  auto server = start_server({"--fail", "refusé par le serveur"});
  const auto result = service_->display({kTitle, kBody, std::nullopt, std::nullopt});
  ASSERT_FALSE(result.has_value());
  EXPECT_NE(result.error().text().find("refusé par le serveur"), std::string::npos)
      << result.error().text();
}

TEST_F(NotificationTest, AServerThatNeverAnswersHoldsNobody) {
  auto server = start_server({"--hang"});
  const Notification n{kTitle, kBody, std::nullopt, std::nullopt};
  // Sending waits for nothing: each call is on the server's side while we go on.
  const auto sent = std::chrono::steady_clock::now();
  for (int i = 0; i < 10; ++i) service_->submit(n);
  EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(2));
  for (int i = 0; i < 10; ++i) EXPECT_EQ(next_notify(*server)["summary"], kTitle) << i;
  // A caller that waits gives up after a short while, far from the bus's 25 s default.
  const auto start = std::chrono::steady_clock::now();
  const auto result = service_->display(n);
  const auto waited = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(result.has_value());
  EXPECT_FALSE(result.error().text().empty());
  EXPECT_LT(waited, std::chrono::seconds(10));
}

TEST_F(NotificationTest, NoServerIsAnErrorNotAHang) {
  const auto result = service_->display({kTitle, kBody, std::nullopt, std::nullopt});
  ASSERT_FALSE(result.has_value());
  EXPECT_FALSE(result.error().text().empty());
  // A server that appears later is used.
  auto server = start_server();
  EXPECT_TRUE(service_->display({kTitle, kBody, std::nullopt, std::nullopt}).has_value());
  EXPECT_EQ(next_notify(*server)["summary"], kTitle);
}

}  // namespace
