// Single instance: an flock on "<dir>/<identifier>-sim" decides who runs first; the first
// instance listens on the Unix stream socket "<dir>/<identifier>-sic" for hand-over frames.
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "shell/core/line_write.hpp"
#include "shell/gtk/services_gtk.hpp"
#include "shell/gtk/single_instance_lock.hpp"
#include "shell/gtk/single_instance_paths.hpp"
#include "shell/gtk/single_instance_server.hpp"
#include "shell/services/handover_frame.hpp"

namespace shell::gtk {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kRetryPause = std::chrono::milliseconds(50);

bool write_all(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

std::chrono::milliseconds left_until(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return std::max(left, std::chrono::milliseconds(0));
}

// Waits, until the deadline, for the one byte that says the running instance handled the frame.
bool wait_for_answer(int fd, Clock::time_point deadline) {
  while (true) {
    const auto left = left_until(deadline);
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    const int r = ::poll(&p, 1, static_cast<int>(left.count()));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    std::uint8_t byte = 0;
    const ssize_t n = ::recv(fd, &byte, 1, 0);
    if (n < 0 && errno == EINTR) continue;
    return n == 1;
  }
}

// Connects to a listening first instance; -1 when nobody listens.
int connect_to(const std::string& path, Clock::time_point deadline) {
  sockaddr_un addr{};
  if (!fill_unix_address(path, addr)) return -1;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // Bounds connect on a full backlog and the send of the frame.
  const auto left = std::max(left_until(deadline), std::chrono::milliseconds(1));
  timeval tv{static_cast<time_t>(left.count() / 1000),
             static_cast<suseconds_t>(left.count() % 1000 * 1000)};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  int r = 0;
  do {
    r = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  } while (r < 0 && errno == EINTR);
  if (r < 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// One try: true when the running instance answered that it handled the frame.
bool hand_over(const std::string& socket_path, const std::vector<std::uint8_t>& frame,
               Clock::time_point deadline) {
  const int peer = connect_to(socket_path, deadline);
  if (peer < 0) return false;
  bool answered = false;
  if (write_all(peer, frame.data(), frame.size())) {
    ::shutdown(peer, SHUT_WR);
    answered = wait_for_answer(peer, deadline);
  }
  ::close(peer);
  return answered;
}

std::string duration_text(std::chrono::milliseconds d) {
  if (d.count() % 1000 == 0) return std::to_string(d.count() / 1000) + " s";
  return std::to_string(d.count()) + " ms";
}

bool same_file(int a, int b) {
  struct stat sa {
  }, sb{};
  return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

class SingleInstanceServiceGtk final : public SingleInstanceService {
 public:
  explicit SingleInstanceServiceGtk(std::chrono::milliseconds patience) : patience_(patience) {}

  ~SingleInstanceServiceGtk() override {
    server_.reset();
    if (lock_fd_ >= 0) ::close(lock_fd_);
  }

  InstanceRole start(const std::string& identifier, std::vector<std::string> args, std::string cwd,
                     Callback on_second_start) override {
    const auto dir = private_runtime_dir(identifier);
    if (!dir) {
      write_error_line("Brelmora: " + dir.error().text() +
                       "; running without the single-instance rule");
      return InstanceRole::Alone;
    }
    const std::string lock_path = *dir + "/" + identifier + "-sim";
    const std::string socket_path = *dir + "/" + identifier + "-sic";

    std::string why;
    const int fd = open_single_instance_lock(lock_path, why);
    if (fd < 0) {
      write_error_line("Brelmora: cannot open the lock " + lock_path + ": " + why +
                       "; running without the single-instance rule");
      return InstanceRole::Alone;
    }
    // Our supervising parent already holds it for us (this process may be a restart).
    if (const int held = inherited_single_instance_lock(); held >= 0 && same_file(held, fd)) {
      ::close(fd);
      lock_fd_ = held;
      server_ = HandoverServer::listen(socket_path, std::move(on_second_start));
      return InstanceRole::First;
    }

    // While another process holds the lock this start never runs beside it: it hands over, or
    // becomes the first once the holder is gone, or gives up after a bounded time.
    const auto frame = encode_handover(cwd, args);
    const auto deadline = Clock::now() + patience_;
    while (true) {
      if (try_single_instance_lock(fd)) {
        lock_fd_ = fd;
        server_ = HandoverServer::listen(socket_path, std::move(on_second_start));
        return InstanceRole::First;
      }
      if (hand_over(socket_path, frame, deadline)) break;
      if (Clock::now() >= deadline) {
        write_error_line("Brelmora: the running instance did not take the hand-over within " +
                         duration_text(patience_) + "; this start ends");
        break;
      }
      std::this_thread::sleep_for(
          std::min<std::chrono::milliseconds>(kRetryPause, left_until(deadline)));
    }
    ::close(fd);
    return InstanceRole::HandedOver;
  }

 private:
  const std::chrono::milliseconds patience_;
  int lock_fd_ = -1;  // held for the whole run; the kernel drops the lock when we die
  std::unique_ptr<HandoverServer> server_;
};

}  // namespace

std::unique_ptr<SingleInstanceService> make_single_instance_service(
    std::chrono::milliseconds patience) {
  return std::make_unique<SingleInstanceServiceGtk>(patience);
}
}  // namespace shell::gtk
