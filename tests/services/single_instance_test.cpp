// The single-instance service with real processes: the probe program is started as the first
// instance and as later starts; raw peers send malformed frames to the first one.
#include <fcntl.h>
#include <glib.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "child_process.hpp"
#include "shell/gtk/single_instance_paths.hpp"
#include "shell/gtk/single_instance_server.hpp"
#include "shell/services/handover_frame.hpp"

namespace {

using brelmora_test::ChildProcess;
using brelmora_test::SpawnOptions;
using brelmora_test::TempDir;
using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::Optional;
using ::testing::StartsWith;

const std::string kProbe = BRELMORA_SINGLE_INSTANCE_PROBE;
// Its own per test process: the /tmp fallback folder is named after it, and tests run side by side.
const std::string kId = "com.dromvale.brelmora-test-" + std::to_string(::getpid());

class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(runtime_.path().empty());
    options_.env["XDG_RUNTIME_DIR"] = runtime_.path();
  }

  std::unique_ptr<ChildProcess> start(const std::vector<std::string>& args = {},
                                      SpawnOptions options = {}) {
    for (const auto& [k, v] : options_.env) options.env.emplace(k, v);
    std::vector<std::string> argv{kProbe, kId};
    argv.insert(argv.end(), args.begin(), args.end());
    return std::make_unique<ChildProcess>(argv, options);
  }

  std::unique_ptr<ChildProcess> start_first() {
    auto first = start();
    EXPECT_EQ(first->read_line(), "role first");
    return first;
  }

  std::string socket_path() const { return runtime_.path() + "/" + kId + "-sic"; }
  std::string lock_path() const { return runtime_.path() + "/" + kId + "-sim"; }

  // Sends raw bytes to the first instance; true when it answered the handled byte.
  bool send_raw(const std::vector<std::uint8_t>& bytes) const {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    EXPECT_TRUE(shell::gtk::fill_unix_address(socket_path(), address));
    EXPECT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    timeval tv{8, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    [[maybe_unused]] auto n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    std::uint8_t answer = 0;
    const bool answered = ::recv(fd, &answer, 1, 0) == 1;
    ::close(fd);
    return answered;
  }

  // Under /tmp so that another user can reach it in the peer-check test.
  TempDir runtime_{"/tmp"};
  TempDir elsewhere_;
  SpawnOptions options_;
};

TEST_F(SingleInstanceTest, SecondStartHandsOverItsDirectoryAndArguments) {
  auto first = start_first();
  SpawnOptions from_elsewhere;
  from_elsewhere.cwd = elsewhere_.path();
  auto second = start({"--flag", "deux mots", "é"}, from_elsewhere);
  EXPECT_EQ(second->read_line(), "role handed-over");
  EXPECT_EQ(second->wait(), 0);
  EXPECT_EQ(first->read_line(), "handover \"" + elsewhere_.path() + "\" \"" + kProbe +
                                    "\" \"--flag\" \"deux mots\" \"é\"");

  // The first keeps serving later starts.
  auto third = start();
  EXPECT_EQ(third->read_line(), "role handed-over");
  EXPECT_TRUE(first->wait_for_line("handover ").has_value());

  struct stat st {};
  ASSERT_EQ(::stat(socket_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(SingleInstanceTest, MalformedFramesAreDroppedAndTheFirstKeepsServing) {
  auto first = start_first();
  const std::vector<std::string> args{"/usr/bin/probe"};
  const auto good = shell::encode_handover("/home", args);

  auto with_header = [](std::uint32_t tag, std::uint32_t length, std::vector<std::uint8_t> tail) {
    std::vector<std::uint8_t> frame;
    for (const auto v : {tag, length}) {
      for (int s = 0; s < 32; s += 8) frame.push_back(static_cast<std::uint8_t>(v >> s));
    }
    frame.insert(frame.end(), tail.begin(), tail.end());
    return frame;
  };
  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {"other tag", with_header(1543, 3, {'a', '|', 0})},
      {"oversized length",
       with_header(shell::kHandoverTag, shell::kHandoverMaxPayload + 1, {'a', '|', 0})},
      {"huge length", with_header(shell::kHandoverTag, 0xFFFFFFFFu, {})},
      {"zero length", with_header(shell::kHandoverTag, 0, {})},
      {"no terminating zero", with_header(shell::kHandoverTag, 3, {'a', '|', 'b'})},
      {"closed mid-payload", with_header(shell::kHandoverTag, 100, {'a', '|'})},
      {"closed mid-header", {0x06, 0x06}},
      {"nothing", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(send_raw(c.bytes));
  }
  // None of them reached the callback: the next line is the good frame's.
  EXPECT_TRUE(send_raw(good));
  EXPECT_EQ(first->read_line(), "handover \"/home\" \"/usr/bin/probe\"");
  EXPECT_FALSE(first->wait(0ms).has_value());
}

TEST_F(SingleInstanceTest, AnotherUsersConnectionIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  auto first = start_first();
  // Open the way on purpose so that only the peer check stands between the other user and us.
  ASSERT_EQ(::chmod(runtime_.path().c_str(), 0711), 0);
  ASSERT_EQ(::chmod(socket_path().c_str(), 0666), 0);

  const std::vector<std::string> args{"intruder"};
  const auto frame = shell::encode_handover("/", args);
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    const bool answered = send_raw(frame);
    ::_exit(answered ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the other user's frame was answered";

  ::chmod(runtime_.path().c_str(), 0700);
  EXPECT_TRUE(send_raw(frame));
  EXPECT_EQ(first->read_line(), "handover \"/\" \"intruder\"");
}

TEST_F(SingleInstanceTest, KilledFirstLeavesNothingThatBlocksTheNextStart) {
  auto first = start_first();
  first->signal(SIGKILL);
  first->wait();
  ASSERT_TRUE(std::filesystem::exists(socket_path()));  // stale, unlinked by the next first

  auto next = start_first();
  auto later = start({"x"});
  EXPECT_EQ(later->read_line(), "role handed-over");
  EXPECT_TRUE(next->wait_for_line("handover ").has_value());
}

constexpr const char* kGaveUp = "Brelmora: the running instance did not take the hand-over within ";

TEST_F(SingleInstanceTest, WhileTheLockIsHeldALaterStartNeverRunsAlone) {
  const int lock = ::open(lock_path().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
  SpawnOptions patient;
  patient.env["PROBE_PATIENCE_MS"] = "400";

  // Nobody listening: no socket at all, then a socket file nobody accepts on (what a dead
  // instance leaves behind). The start ends as a hand-over does, after one line.
  auto no_socket = start({}, patient);
  EXPECT_EQ(no_socket->read_line(), std::string(kGaveUp) + "400 ms; this start ends");
  EXPECT_EQ(no_socket->read_line(), "role handed-over");
  EXPECT_EQ(no_socket->wait(), 0);

  const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  ASSERT_TRUE(shell::gtk::fill_unix_address(socket_path(), address));
  ASSERT_EQ(::bind(stale, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::close(stale);
  auto refused = start({}, patient);
  EXPECT_THAT(refused->read_line(), Optional(StartsWith(kGaveUp)));
  EXPECT_EQ(refused->read_line(), "role handed-over");

  // The holder goes while a later start waits: that start becomes the first.
  patient.env["PROBE_PATIENCE_MS"] = "30000";
  std::filesystem::remove(socket_path());
  auto waiting = start({}, patient);
  EXPECT_FALSE(waiting->read_line(300ms).has_value());
  ::close(lock);
  EXPECT_EQ(waiting->read_line(), "role first");
}

TEST_F(SingleInstanceTest, AStoppedFirstInstanceSkipsTheStartsThatGaveUp) {
  auto first = start_first();
  first->signal(SIGSTOP);
  SpawnOptions patient;
  patient.env["PROBE_PATIENCE_MS"] = "500";
  std::vector<std::unique_ptr<ChildProcess>> later;
  for (int i = 0; i < 3; ++i) later.push_back(start({"n" + std::to_string(i)}, patient));
  for (auto& start : later) {
    EXPECT_EQ(start->read_line(), std::string(kGaveUp) + "500 ms; this start ends");
    EXPECT_EQ(start->read_line(), "role handed-over");
    EXPECT_EQ(start->wait(), 0);
  }
  first->signal(SIGCONT);
  // Their frames waited in the backlog, but their senders are gone: none is acted on. The
  // next start's is, and it is the first line the resumed instance writes.
  auto next = start({"after"});
  EXPECT_EQ(next->read_line(), "role handed-over");
  auto line = first->wait_for_line("handover ");
  ASSERT_TRUE(line);
  EXPECT_THAT(*line, ::testing::EndsWith("\"after\""));
}

TEST_F(SingleInstanceTest, ARealStartIsServedWhileAThousandIdlePeersAreConnected) {
  auto first = start_first();
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
  if (limit.rlim_cur < 1200 && limit.rlim_max >= 1200) {
    rlimit raised = limit;
    raised.rlim_cur = 1200;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &raised), 0);
  }
  std::vector<int> idle;
  std::jthread peers([&] {
    sockaddr_un address{};
    if (!shell::gtk::fill_unix_address(socket_path(), address)) return;
    for (int i = 0; i < 1000; ++i) {
      const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (fd < 0) break;
      if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        continue;
      }
      idle.push_back(fd);  // connected, and never a byte
    }
  });
  std::this_thread::sleep_for(50ms);  // the idle peers are on their way in
  auto real = start({"real"});
  EXPECT_EQ(real->read_line(), "role handed-over");  // no line that it gave up before it
  EXPECT_EQ(real->wait(), 0);
  EXPECT_THAT(first->wait_for_line("handover "), Optional(::testing::EndsWith("\"real\"")));
  peers.join();
  for (const int fd : idle) ::close(fd);
  ::setrlimit(RLIMIT_NOFILE, &limit);
}

TEST_F(SingleInstanceTest, AStartWithArgumentsPastTheCapHandsOverThoseThatFit) {
  auto first = start_first();
  auto huge = start({"--small", std::string(70'000, 'x'), "--after"});
  EXPECT_EQ(huge->read_line(), "role handed-over");
  EXPECT_EQ(huge->wait(), 0);
  EXPECT_THAT(first->wait_for_line("handover "),
              Optional(::testing::EndsWith("\"" + kProbe + "\" \"--small\"")));
}

TEST_F(SingleInstanceTest, UntrustedRuntimeDirFallsBackToAPrivateTmpFolder) {
  const std::string fallback = "/tmp/" + kId + "-" + std::to_string(::geteuid());
  std::filesystem::remove_all(fallback);
  ASSERT_EQ(::chmod(runtime_.path().c_str(), 0777), 0);  // anyone could plant a socket here

  auto first = start();
  EXPECT_EQ(first->read_line(), "role first");
  EXPECT_TRUE(std::filesystem::exists(fallback + "/" + kId + "-sim"));
  EXPECT_FALSE(std::filesystem::exists(lock_path()));
  EXPECT_TRUE(shell::gtk::is_private_dir(fallback));
  first.reset();
  std::filesystem::remove_all(fallback);
}

TEST_F(SingleInstanceTest, AFallbackFolderOfSomeoneElseIsNamedOnStandardError) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a folder of another user";
  const std::string fallback = "/tmp/" + kId + "-" + std::to_string(::geteuid());
  std::filesystem::remove_all(fallback);
  ASSERT_EQ(::mkdir(fallback.c_str(), 0700), 0);
  ASSERT_EQ(::chown(fallback.c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chmod(runtime_.path().c_str(), 0777), 0);  // not trusted: the fallback is used

  auto start_ = start();
  EXPECT_EQ(start_->read_line(), "Brelmora: the folder " + fallback +
                                     " is not a private folder of this user (someone else made "
                                     "it, or it is a link or open to others); running without "
                                     "the single-instance rule");
  EXPECT_EQ(start_->read_line(), "role alone");
  std::filesystem::remove_all(fallback);
}

// A start from a shell without XDG_RUNTIME_DIR (su, sudo) beside a copy started in the login
// session: the session's folder under /run/user is where both meet. As root, a user of the test's
// own gets a session folder made for it, so nothing of root's is touched.
TEST_F(SingleInstanceTest, AStartWithoutRuntimeDirFindsTheCopyOfTheSession) {
  const uid_t me = ::geteuid();
  const uid_t user = me == 0 ? static_cast<uid_t>(42000 + ::getpid() % 1000) : me;
  const std::string session =
      std::string(shell::gtk::kSessionRuntimeRoot) + "/" + std::to_string(user);
  const bool made = me == 0 && !std::filesystem::exists(session);
  if (made) {
    std::filesystem::create_directories(shell::gtk::kSessionRuntimeRoot);
    ASSERT_EQ(::mkdir(session.c_str(), 0700), 0);
    ASSERT_EQ(::chown(session.c_str(), user, user), 0);
  }
  if (me != 0 && !shell::gtk::is_private_dir(session)) {
    GTEST_SKIP() << "no session folder " << session << ", and not root to make one";
  }
  const std::string fallback = "/tmp/" + kId + "-" + std::to_string(user);
  std::vector<std::string> as_user;
  if (me == 0) {
    as_user = {"/usr/bin/setpriv", "--reuid=" + std::to_string(user),
               "--regid=" + std::to_string(user), "--clear-groups"};
  }
  auto launch = [&](std::optional<std::string> runtime_dir) {
    SpawnOptions options;
    options.env["XDG_RUNTIME_DIR"] = std::move(runtime_dir);
    options.env["HOME"] = "/";
    std::vector<std::string> argv = as_user;
    argv.insert(argv.end(), {kProbe, kId, "sans-session"});
    return std::make_unique<ChildProcess>(argv, options);
  };

  auto in_session = launch(session);
  EXPECT_EQ(in_session->read_line(), "role first");
  auto from_su = launch(std::nullopt);
  EXPECT_EQ(from_su->read_line(), "role handed-over");
  EXPECT_EQ(from_su->wait(), 0);
  EXPECT_THAT(in_session->wait_for_line("handover "),
              Optional(::testing::EndsWith("\"sans-session\"")));
  EXPECT_FALSE(std::filesystem::exists(fallback)) << "the start went to /tmp";

  in_session.reset();
  std::filesystem::remove_all(fallback);
  if (made) std::filesystem::remove_all(session);
}

// Which folder a start without XDG_RUNTIME_DIR takes, against a session root of the test's own.
TEST(RuntimeDirTest, WithoutTheVariableTheSessionFolderComesBeforeTmp) {
  TempDir root;
  const std::string uid = std::to_string(::geteuid());
  const std::string session = root.path() + "/" + uid;
  const std::string id = kId + "-choice";
  const std::string fallback = "/tmp/" + id + "-" + uid;
  const struct {
    const char* name;
    std::function<void()> make;  // the session folder, or not
    std::optional<std::string> variable;
    bool session_taken;
  } cases[] = {
      {"ours and closed", [&] { ::mkdir(session.c_str(), 0700); }, std::nullopt, true},
      {"empty variable", [&] { ::mkdir(session.c_str(), 0700); }, "", true},
      {"relative variable", [&] { ::mkdir(session.c_str(), 0700); }, "run/user", true},
      {"none", [] {}, std::nullopt, false},
      {"open to others",
       [&] {
         ::mkdir(session.c_str(), 0700);
         ::chmod(session.c_str(), 0755);
       },
       std::nullopt, false},
      {"a link", [&] { ::symlink(root.path().c_str(), session.c_str()); }, std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(session);
    c.make();
    if (c.variable) {
      ::setenv("XDG_RUNTIME_DIR", c.variable->c_str(), 1);
    } else {
      ::unsetenv("XDG_RUNTIME_DIR");
    }
    const auto dir = shell::gtk::private_runtime_dir(id, root.path());
    ASSERT_TRUE(dir) << dir.error().text();
    EXPECT_EQ(*dir, c.session_taken ? session : fallback);
    std::filesystem::remove_all(fallback);
  }
  // A variable that names a private folder wins over the session's.
  ::mkdir(session.c_str(), 0700);
  TempDir own;
  ::setenv("XDG_RUNTIME_DIR", own.path().c_str(), 1);
  EXPECT_EQ(shell::gtk::private_runtime_dir(id, root.path()), own.path());
  ::unsetenv("XDG_RUNTIME_DIR");
}

TEST(PrivateDirTest, OnlyOurOwnClosedRealFolderCounts) {
  TempDir base;
  const std::string ours = base.path() + "/ours";
  const std::string open = base.path() + "/open";
  const std::string link = base.path() + "/link";
  const std::string file = base.path() + "/file";
  ASSERT_EQ(::mkdir(ours.c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(open.c_str(), 0700), 0);
  ASSERT_EQ(::chmod(open.c_str(), 0755), 0);
  ASSERT_EQ(::symlink(ours.c_str(), link.c_str()), 0);
  ::close(::open(file.c_str(), O_CREAT | O_WRONLY, 0600));

  const struct {
    std::string path;
    bool expected;
  } cases[] = {
      {ours, true}, {open, false}, {link, false}, {file, false}, {base.path() + "/missing", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(shell::gtk::is_private_dir(c.path), c.expected) << c.path;
  }
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(ours.c_str(), 65534, 65534), 0);
    EXPECT_FALSE(shell::gtk::is_private_dir(ours)) << "someone else's folder";
  }
}

}  // namespace

// ---- the first instance's listener, in this process ----

namespace server_test {

using shell::gtk::HandoverServer;

int connect_client(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  EXPECT_TRUE(shell::gtk::fill_unix_address(path, address));
  EXPECT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  return fd;
}

// Runs the default main context until `done` or a deadline.
template <class F>
bool iterate_until(F done, std::chrono::milliseconds timeout = 5s) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

void send_frame(int fd, const std::string& arg) {
  const std::vector<std::string> args{arg};
  const auto frame = shell::encode_handover("/", args);
  ASSERT_EQ(::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(frame.size()));
}

TEST(HandoverServer, NewPeersTakeThePlaceOfIdleOnesAndFramesAreServed) {
  TempDir dir;
  std::vector<std::string> heard;
  auto server = HandoverServer::listen(dir.path() + "/s",
                                       [&](auto args, auto) { heard.push_back(args.at(0)); });
  ASSERT_TRUE(server);
  const std::size_t cap = shell::gtk::kMaxHandoverConnections;
  auto closed = [](int fd) {
    char byte = 0;
    return ::recv(fd, &byte, 1, MSG_DONTWAIT) == 0;
  };
  std::vector<int> idle;
  for (std::size_t i = 0; i < cap + 4; ++i) {
    idle.push_back(connect_client(dir.path() + "/s"));
    if (i < cap) {
      ASSERT_TRUE(iterate_until([&] { return server->connection_count() == i + 1; })) << i;
    } else {
      // The oldest makes room: its peer sees the end of the connection.
      ASSERT_TRUE(iterate_until([&] { return closed(idle[i - cap]); })) << i;
      EXPECT_EQ(server->connection_count(), cap);
    }
  }
  EXPECT_TRUE(server->listening());
  EXPECT_FALSE(closed(idle[4]));
  // The rest are served as their frames come, and a silent one goes after its deadline.
  for (std::size_t i = 4; i + 1 < idle.size(); ++i) send_frame(idle[i], std::to_string(i));
  ASSERT_TRUE(iterate_until([&] { return heard.size() == idle.size() - 5; })) << heard.size();
  EXPECT_TRUE(iterate_until([&] { return server->connection_count() == 0; }));
  for (const int fd : idle) ::close(fd);
}

TEST(HandoverServer, AFrameWhoseSenderHasGoneIsSkipped) {
  TempDir dir;
  std::vector<std::string> heard;
  auto server = HandoverServer::listen(dir.path() + "/s",
                                       [&](auto args, auto) { heard.push_back(args.at(0)); });
  ASSERT_TRUE(server);
  // Written and closed before the server read it, as a start that gave up leaves it.
  const int gone = connect_client(dir.path() + "/s");
  send_frame(gone, "gone");
  ::close(gone);
  // A waiting start only stops writing.
  const int waiting = connect_client(dir.path() + "/s");
  send_frame(waiting, "waiting");
  ::shutdown(waiting, SHUT_WR);
  ASSERT_TRUE(iterate_until([&] { return !heard.empty(); }));
  EXPECT_TRUE(iterate_until([&] { return server->connection_count() == 0; }));
  EXPECT_EQ(heard, std::vector<std::string>{"waiting"});
  std::uint8_t answer = 0;
  EXPECT_EQ(::recv(waiting, &answer, 1, 0), 1);
  ::close(waiting);
}

TEST(HandoverServer, OutOfDescriptorsPausesListeningInsteadOfSpinning) {
  TempDir dir;
  std::vector<std::string> heard;
  auto server = HandoverServer::listen(dir.path() + "/s",
                                       [&](auto args, auto) { heard.push_back(args.at(0)); });
  ASSERT_TRUE(server);
  const int client = connect_client(dir.path() + "/s");

  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  const int lowest_free = ::dup(0);
  ::close(lowest_free);
  rlimit tight = saved;
  tight.rlim_cur = static_cast<rlim_t>(lowest_free);  // the next accept fails with EMFILE
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
  g_main_context_iteration(nullptr, FALSE);  // the pending peer cannot be accepted
  const bool paused = !server->listening();
  int dispatched = 0;
  for (int i = 0; i < 100; ++i) dispatched += g_main_context_iteration(nullptr, FALSE) ? 1 : 0;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
  EXPECT_TRUE(paused);
  EXPECT_EQ(dispatched, 0) << "the ready socket kept firing";

  // With descriptors back, the waiting peer is served after the pause.
  send_frame(client, "late");
  ASSERT_TRUE(iterate_until([&] { return !heard.empty(); }));
  EXPECT_EQ(heard, std::vector<std::string>{"late"});
  ::close(client);
}

}  // namespace server_test
