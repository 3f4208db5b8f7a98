/*
 * Picks a per-user runtime folder and fills Unix socket addresses. An absolute, private
 * XDG_RUNTIME_DIR is used. When that variable is unset or relative, the session root plus the
 * effective uid is used. If the chosen folder fails the check, a /tmp folder named after the
 * identifier and uid is created or reused, and it must pass the same owner-and-mode check.
 */
#include "shell/gtk/single_instance_paths.hpp"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace shell::gtk {

bool is_private_dir(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return false;
  // lstat does not follow links, so a symlink never passes as a folder; every group and other
  // permission bit must be clear.
  return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

Result<std::string> private_runtime_dir(const std::string& identifier) {
  return private_runtime_dir(identifier, kSessionRuntimeRoot);
}

Result<std::string> private_runtime_dir(const std::string& identifier,
                                        std::string_view session_root) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') {
    if (is_private_dir(runtime)) return std::string(runtime);
  } else {
    // A shell without the variable (su, sudo, a cron job) still belongs to the session whose
    // folder this is: the copy started there is found.
    std::string session(session_root);
    session += "/" + std::to_string(::geteuid());
    if (is_private_dir(session)) return session;
  }
  const std::string fallback = "/tmp/" + identifier + "-" + std::to_string(::geteuid());
  if (::mkdir(fallback.c_str(), 0700) != 0 && errno != EEXIST) {
    const int err = errno;
    return fail("cannot create the folder " + fallback + ": " + std::strerror(err));
  }
  if (!is_private_dir(fallback)) {
    return fail("the folder " + fallback +
                " is not a private folder of this user (someone else made it, or it is a link "
                "or open to others)");
  }
  return fallback;
}

bool fill_unix_address(const std::string& path, sockaddr_un& address) {
  address = sockaddr_un{};
  address.sun_family = AF_UNIX;
  // A path that leaves no byte for the terminating zero in sun_path is refused; the copy includes
  // that zero.
  if (path.empty() || path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

}  // namespace shell::gtk
