#pragma once
// The first instance's listener: accepts hand-over frames from later starts of the same user
// on the GLib default main context (the event-loop thread).
#include <list>
#include <memory>
#include <string>
#include <vector>

#include <glib.h>

#include "shell/services/services.hpp"

namespace shell::gtk {

// Connections served at once; a new one beyond them takes the place of an older one.
inline constexpr std::size_t kMaxHandoverConnections = 16;

class HandoverServer {
 public:
  using Callback = SingleInstanceService::Callback;
  // Unlinks a stale socket (the caller holds the lock), binds with mode 0600 and listens.
  // None when the socket cannot be set up; the instance then runs without listening.
  static std::unique_ptr<HandoverServer> listen(const std::string& path, Callback callback);
  ~HandoverServer();
  HandoverServer(const HandoverServer&) = delete;
  HandoverServer& operator=(const HandoverServer&) = delete;

  std::size_t connection_count() const;
  // False while paused: out of file descriptors.
  bool listening() const;

 private:
  struct Connection {
    HandoverServer* owner = nullptr;
    int fd = -1;
    guint io_source = 0;
    guint timer = 0;
    std::vector<std::uint8_t> buffer;
  };

  HandoverServer(std::string path, int fd, Callback callback);
  static gboolean on_listen_ready(gint fd, GIOCondition condition, gpointer self);
  static gboolean on_readable(gint fd, GIOCondition condition, gpointer connection);
  static gboolean on_timeout(gpointer connection);
  static gboolean on_resume(gpointer self);
  // False when the listening source must stop (out of descriptors).
  bool accept_pending();
  // Drops one connection, at the cap.
  void make_room();
  void resume_listening();
  // Returns false when the connection is finished and must go.
  bool read_some(Connection& connection);
  void drop(Connection* connection, bool from_io, bool from_timer);

  std::string path_;
  int listen_fd_ = -1;
  guint listen_source_ = 0;
  guint resume_timer_ = 0;
  bool closing_ = false;
  Callback callback_;
  std::list<std::unique_ptr<Connection>> connections_;
};

}  // namespace shell::gtk
