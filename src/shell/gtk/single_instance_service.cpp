// Single instance: an flock on "<dir>/<identifier>-sim" decides who runs first; the first
// instance listens on the Unix stream socket "<dir>/<identifier>-sic" for hand-over frames.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <string>

#include "shell/gtk/services_gtk.hpp"
#include "shell/gtk/single_instance_paths.hpp"
#include "shell/gtk/single_instance_server.hpp"
#include "shell/handover_frame.hpp"

namespace shell::gtk {
namespace {

constexpr int kAnswerWaitMs = 5000;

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

// Waits, bounded, for the one byte that says the running instance handled the frame.
void wait_for_answer(int fd) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerWaitMs);
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    pollfd p{fd, POLLIN, 0};
    const int r = ::poll(&p, 1, static_cast<int>(left.count()));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return;
    std::uint8_t byte = 0;
    const ssize_t n = ::recv(fd, &byte, 1, 0);
    if (n < 0 && errno == EINTR) continue;
    return;
  }
}

// Connects to a listening first instance; -1 when nobody listens.
int connect_to(const std::string& path) {
  sockaddr_un addr{};
  if (!fill_unix_address(path, addr)) return -1;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // Bounds connect on a full backlog and the send of the frame.
  timeval tv{kAnswerWaitMs / 1000, 0};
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

class SingleInstanceServiceGtk final : public SingleInstanceService {
 public:
  ~SingleInstanceServiceGtk() override {
    server_.reset();
    if (lock_fd_ >= 0) ::close(lock_fd_);
  }

  InstanceRole start(const std::string& identifier, std::vector<std::string> args, std::string cwd,
                     Callback on_second_start) override {
    const auto dir = private_runtime_dir(identifier);
    if (!dir) return InstanceRole::Alone;  // no folder we can trust: run without the rule
    const std::string lock_path = *dir + "/" + identifier + "-sim";
    const std::string socket_path = *dir + "/" + identifier + "-sic";

    const int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
      int r = 0;
      do {
        r = ::flock(fd, LOCK_EX | LOCK_NB);
      } while (r < 0 && errno == EINTR);
      if (r == 0) {
        lock_fd_ = fd;
        server_ = HandoverServer::listen(socket_path, std::move(on_second_start));
        return InstanceRole::First;
      }
      ::close(fd);
    }

    const int peer = connect_to(socket_path);
    if (peer < 0) return InstanceRole::Alone;
    const auto frame = encode_handover(cwd, args);
    if (write_all(peer, frame.data(), frame.size())) {
      ::shutdown(peer, SHUT_WR);
      wait_for_answer(peer);
    }
    ::close(peer);
    return InstanceRole::HandedOver;
  }

 private:
  int lock_fd_ = -1;  // held for the whole run; the kernel drops the lock when we die
  std::unique_ptr<HandoverServer> server_;
};

}  // namespace

std::unique_ptr<SingleInstanceService> make_single_instance_service() {
  return std::make_unique<SingleInstanceServiceGtk>();
}
}  // namespace shell::gtk
