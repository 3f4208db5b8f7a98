/*
 * Builds the lock file path in the private runtime folder, opens the file and tries an exclusive
 * non-blocking flock on it; an atomic keeps a descriptor already locked before a fork, which the
 * child reads back.
 */
#include "shell/gtk/single_instance_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "shell/gtk/single_instance_paths.hpp"

namespace shell::gtk {
namespace {
// Set by the parent before it forks; the child reads its own copy.
std::atomic<int> inherited_lock{-1};
}  // namespace

Result<std::string> single_instance_lock_path(const std::string& identifier) {
  auto dir = private_runtime_dir(identifier);
  if (!dir) return std::unexpected(dir.error());
  return *dir + "/" + identifier + "-sim";
}

int open_single_instance_lock(const std::string& path, std::string& error) {
  // O_NOFOLLOW refuses a symlink at the path, and a new file is created owner-only.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) error = std::strerror(errno);
  return fd;
}

bool try_single_instance_lock(int fd) {
  int r = 0;
  do {
    r = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (r < 0 && errno == EINTR);
  return r == 0;
}

int inherited_single_instance_lock() { return inherited_lock.load(); }
void set_inherited_single_instance_lock(int fd) { inherited_lock.store(fd); }

}  // namespace shell::gtk
