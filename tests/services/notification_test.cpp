// The notification service as the fake notification server receives it.
#include <gio/gio.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <unistd.h>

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

// The whole test program talks to a session bus of its own that activates no service, so that
// a notification server installed on the machine never answers in place of the fakes.
class PrivateBus : public ::testing::Environment {
 public:
  void SetUp() override {
    daemon_ = std::make_unique<ChildProcess>(std::vector<std::string>{
        "/usr/bin/dbus-daemon",
        "--config-file=" + std::string(BRELMORA_FAKES_DIR) + "/session-bus-without-activation.conf",
        "--nofork", "--nopidfile", "--print-address=1"});
    const auto address = daemon_->read_line();
    ASSERT_TRUE(address && !address->empty()) << "dbus-daemon did not start";
    // Before anything in this process opens the session bus; the fakes inherit it.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address->c_str(), 1);
  }

  void TearDown() override {
    // The bus goes first: our connection to it must not end the process.
    if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
      g_dbus_connection_set_exit_on_close(bus, FALSE);
      g_object_unref(bus);
    }
    daemon_.reset();
  }

 private:
  std::unique_ptr<ChildProcess> daemon_;
};
const auto* const kPrivateBus = ::testing::AddGlobalTestEnvironment(new PrivateBus);

class NotificationTest : public ::testing::Test {
 protected:
  void SetUp() override {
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

// A notification as the program sends it: 2 x 1 pixels stand in for its window icon.
Notification program_notification(std::optional<std::string> identity,
                                  std::optional<std::string> sound,
                                  std::string icon_name = "com.dromvale.brelmora-test-no-icon") {
  return {kTitle,
          kBody,
          std::move(sound),
          std::move(identity),
          "Brelmora",
          std::move(icon_name),
          shell::RgbaImage{2, 1, {0x10, 0x20, 0x30, 0x40, 0xA1, 0xB2, 0xC3, 0xD4}}};
}

TEST_F(NotificationTest, TheServerGetsTheExactCall) {
  auto server = start_server();
  const json image = json::array({2, 1, 8, true, 8, 4, "10203040a1b2c3d4"});
  const struct {
    const char* name;
    std::optional<std::string> identity;
    std::optional<std::string> sound;
    json hints;
  } cases[] = {
      {"identity, silent",
       "com.dromvale.brelmora",
       std::nullopt,
       {{"image-data", image},
        {"desktop-entry", "com.dromvale.brelmora"},
        {"suppress-sound", true}}},
      {"default identity, silent",
       std::nullopt,
       std::nullopt,
       {{"image-data", image}, {"suppress-sound", true}}},
      {"identity, named sound",
       "com.dromvale.brelmora",
       "message-new-instant",
       {{"image-data", image},
        {"desktop-entry", "com.dromvale.brelmora"},
        {"sound-name", "message-new-instant"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(service_->display(program_notification(c.identity, c.sound)).has_value());
    json got = next_notify(*server);
    ASSERT_TRUE(got.is_object());
    // The human name, whatever the identity: servers show it as the program's.
    EXPECT_EQ(got, json({{"event", "notify"},
                         {"app_name", "Brelmora"},
                         {"replaces_id", 0},
                         {"app_icon", ""},
                         {"summary", kTitle},
                         {"body", kBody},
                         {"actions", json::array()},
                         {"hints", c.hints},
                         {"expire_timeout", -1}}));
  }
}

TEST_F(NotificationTest, AnInstalledThemeIconIsNamedInsteadOfSent) {
  auto server = start_server();
  const char* data_home = std::getenv("XDG_DATA_HOME");
  if (data_home == nullptr) GTEST_SKIP() << "needs a private XDG_DATA_HOME: scripts/with-test-env";
  const std::string name = "com.dromvale.brelmora-test-" + std::to_string(::getpid());
  const std::string folder = std::string(data_home) + "/icons/hicolor/48x48/apps";
  ASSERT_EQ(g_mkdir_with_parents(folder.c_str(), 0700), 0);
  const std::string file = folder + "/" + name + ".png";
  ASSERT_TRUE(g_file_set_contents(file.c_str(), "png", 3, nullptr));

  ASSERT_TRUE(service_->display(program_notification("com.dromvale.brelmora", std::nullopt, name))
                  .has_value());
  const json got = next_notify(*server);
  EXPECT_EQ(got["app_icon"], name);
  EXPECT_FALSE(got["hints"].contains("image-data"));
  EXPECT_EQ(got["hints"]["desktop-entry"], "com.dromvale.brelmora");
  g_unlink(file.c_str());
}

TEST_F(NotificationTest, ServerErrorComesBackAsTheErrorText) {
  auto server = start_server({"--fail", "refusé par le serveur"});
  const auto result = service_->display(program_notification(std::nullopt, std::nullopt));
  ASSERT_FALSE(result.has_value());
  EXPECT_NE(result.error().text().find("refusé par le serveur"), std::string::npos)
      << result.error().text();
}

TEST_F(NotificationTest, AServerThatNeverAnswersHoldsNobody) {
  auto server = start_server({"--hang"});
  const Notification n = program_notification(std::nullopt, std::nullopt);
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
  const auto result = service_->display(program_notification(std::nullopt, std::nullopt));
  ASSERT_FALSE(result.has_value());
  EXPECT_FALSE(result.error().text().empty());
  // A server that appears later is used.
  auto server = start_server();
  EXPECT_TRUE(service_->display(program_notification(std::nullopt, std::nullopt)).has_value());
  EXPECT_EQ(next_notify(*server)["summary"], kTitle);
}

}  // namespace
