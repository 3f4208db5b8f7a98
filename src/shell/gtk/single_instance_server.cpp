#include "shell/gtk/single_instance_server.hpp"

#include <glib-unix.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "shell/gtk/single_instance_paths.hpp"
#include "shell/services/handover_frame.hpp"

namespace shell::gtk {
namespace {
// A later start sends its frame as soon as it is connected: a peer that has not within this
// time is dropped, so idle connections cannot hold the slots.
constexpr guint kConnectionTimeoutMs = 1000;
// Later starts beyond the cap wait in the backlog, and retry while the lock is held.
constexpr int kBacklog = 64;
// Out of descriptors: listen again after this pause instead of spinning on the ready socket.
constexpr guint kOutOfDescriptorsPauseMs = 500;
}  // namespace

std::unique_ptr<HandoverServer> HandoverServer::listen(const std::string& path, Callback callback) {
  sockaddr_un address{};
  if (!fill_unix_address(path, address)) return nullptr;
  ::unlink(path.c_str());  // a stale socket of an instance that died; we hold the lock now
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return nullptr;
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::chmod(path.c_str(), 0600) != 0 || ::listen(fd, kBacklog) != 0) {
    ::close(fd);
    ::unlink(path.c_str());
    return nullptr;
  }
  return std::unique_ptr<HandoverServer>(new HandoverServer(path, fd, std::move(callback)));
}

HandoverServer::HandoverServer(std::string path, int fd, Callback callback)
    : path_(std::move(path)), listen_fd_(fd), callback_(std::move(callback)) {
  resume_listening();
}

HandoverServer::~HandoverServer() {
  closing_ = true;
  while (!connections_.empty()) drop(connections_.front().get(), false, false);
  if (listen_source_ != 0) g_source_remove(listen_source_);
  if (resume_timer_ != 0) g_source_remove(resume_timer_);
  ::close(listen_fd_);
  ::unlink(path_.c_str());
}

void HandoverServer::resume_listening() {
  if (listen_source_ != 0 || resume_timer_ != 0 || closing_) return;
  listen_source_ = g_unix_fd_add(listen_fd_, G_IO_IN, &HandoverServer::on_listen_ready, this);
}

gboolean HandoverServer::on_listen_ready(gint, GIOCondition, gpointer self) {
  auto* server = static_cast<HandoverServer*>(self);
  if (server->accept_pending()) return G_SOURCE_CONTINUE;
  server->listen_source_ = 0;
  return G_SOURCE_REMOVE;
}

gboolean HandoverServer::on_resume(gpointer self) {
  auto* server = static_cast<HandoverServer*>(self);
  server->resume_timer_ = 0;
  server->resume_listening();
  return G_SOURCE_REMOVE;
}

bool HandoverServer::accept_pending() {
  while (true) {
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      if (errno == EINTR) continue;
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        // The peer stays pending and the socket stays ready: stop watching it for a while.
        resume_timer_ = g_timeout_add(kOutOfDescriptorsPauseMs, &HandoverServer::on_resume, this);
        return false;
      }
      return true;  // EAGAIN, or a transient failure: the source fires again on the next peer
    }
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::geteuid()) {
      ::close(fd);  // only our own later starts may hand over
      continue;
    }
    auto connection = std::make_unique<Connection>();
    connection->owner = this;
    connection->fd = fd;
    Connection* raw = connection.get();
    // Past the cap an older connection makes room: idle peers cannot keep a later start out.
    if (connections_.size() >= kMaxHandoverConnections) make_room();
    connections_.push_back(std::move(connection));
    // A frame that is there already is served before more peers come in.
    if (!read_some(*raw)) {
      drop(raw, false, false);
      continue;
    }
    raw->io_source = g_unix_fd_add(fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                                   &HandoverServer::on_readable, raw);
    raw->timer = g_timeout_add(kConnectionTimeoutMs, &HandoverServer::on_timeout, raw);
  }
}

void HandoverServer::make_room() {
  // The oldest that has sent nothing goes; failing that, the oldest. Each is read first, so a
  // frame that has arrived is served rather than lost.
  Connection* victim = nullptr;
  for (const auto& c : connections_) {
    if (!read_some(*c)) {
      victim = c.get();
      break;
    }
    if (victim == nullptr && c->buffer.empty()) victim = c.get();
  }
  if (victim == nullptr) victim = connections_.front().get();
  drop(victim, false, false);
}

gboolean HandoverServer::on_readable(gint, GIOCondition, gpointer data) {
  auto* connection = static_cast<Connection*>(data);
  HandoverServer* self = connection->owner;
  if (self->read_some(*connection)) return G_SOURCE_CONTINUE;
  self->drop(connection, true, false);
  return G_SOURCE_REMOVE;
}

gboolean HandoverServer::on_timeout(gpointer data) {
  auto* connection = static_cast<Connection*>(data);
  connection->owner->drop(connection, false, true);
  return G_SOURCE_REMOVE;
}

bool HandoverServer::read_some(Connection& connection) {
  std::array<std::uint8_t, 4096> chunk{};
  while (true) {
    std::size_t wanted = kHandoverHeaderSize;
    if (connection.buffer.size() >= kHandoverHeaderSize) {
      const auto header = decode_handover_header(std::span<const std::uint8_t, kHandoverHeaderSize>(
          connection.buffer.data(), kHandoverHeaderSize));
      if (!handover_header_acceptable(header)) return false;  // other tag or oversized
      wanted += header.length;
    }
    if (connection.buffer.size() == wanted) break;  // only reached past the header
    const std::size_t room = std::min(chunk.size(), wanted - connection.buffer.size());
    const ssize_t n = ::recv(connection.fd, chunk.data(), room, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (n <= 0) return false;  // closed before a whole frame arrived
    connection.buffer.insert(connection.buffer.end(), chunk.begin(), chunk.begin() + n);
  }

  auto handover = parse_handover(connection.buffer);
  if (!handover) return false;  // no terminating zero
  // A start that has already given up has closed its end (a waiting one only stopped writing):
  // raising the window for it now would come out of nowhere.
  pollfd state{connection.fd, 0, 0};
  if (::poll(&state, 1, 0) == 1 && (state.revents & POLLHUP) != 0) return false;
  if (callback_) callback_(std::move(handover->args), std::move(handover->cwd));
  const std::uint8_t answer = 1;
  [[maybe_unused]] const ssize_t sent = ::send(connection.fd, &answer, 1, MSG_NOSIGNAL);
  return false;
}

void HandoverServer::drop(Connection* connection, bool from_io, bool from_timer) {
  if (!from_io && connection->io_source != 0) g_source_remove(connection->io_source);
  if (!from_timer && connection->timer != 0) g_source_remove(connection->timer);
  connection->io_source = 0;
  connection->timer = 0;
  ::close(connection->fd);
  std::erase_if(connections_, [connection](const auto& c) { return c.get() == connection; });
  resume_listening();
}

std::size_t HandoverServer::connection_count() const { return connections_.size(); }
bool HandoverServer::listening() const { return listen_source_ != 0; }

}  // namespace shell::gtk
