/*
 * Works out per-user data and cache folder paths, from the XDG variable when it holds an absolute
 * path and otherwise from the home folder. It also creates a folder that only its owner can use.
 */
#include "shell/gtk/profile_folder.hpp"

#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace shell::gtk {

namespace {

std::string base_folder(std::optional<std::string_view> xdg, std::optional<std::string_view> home,
                        std::string_view home_relative, std::string_view name) {
  // A relative XDG value is invalid and must be ignored.
  std::string base;
  // For example, xdg "/data//" with name "app" trims to "/data" and gives "/data/app". An empty or
  // relative xdg with no home gives an empty path, which create_private_folder turns into an
  // error.
  if (xdg && !xdg->empty() && xdg->front() == '/') {
    base = *xdg;
  } else if (home && !home->empty()) {
    base = std::string(*home) + "/" + std::string(home_relative);
  } else {
    return {};
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return base + "/" + std::string(name);
}

}  // namespace

std::string profile_folder_path(std::optional<std::string_view> xdg_data_home,
                                std::optional<std::string_view> home, std::string_view name) {
  return base_folder(xdg_data_home, home, ".local/share", name);
}

std::string cache_folder_path(std::optional<std::string_view> xdg_cache_home,
                              std::optional<std::string_view> home, std::string_view name) {
  return base_folder(xdg_cache_home, home, ".cache", name);
}

Result<void> create_private_folder(const std::string& path) {
  if (path.empty())
    return fail("no folder for the web profile: neither XDG_DATA_HOME nor HOME is set");
  if (g_mkdir_with_parents(path.c_str(), 0700) != 0) {
    const int err = errno;
    return fail("cannot create the folder " + path + ": " + std::strerror(err));
  }
  // A folder made earlier, by hand or by another program, is closed to others all the same.
  struct stat st {};
  // Only a directory owned by the effective user is tightened, so a mode of 0755 becomes 0700. If
  // stat fails or the owner is someone else, the folder is left as it is and the call still
  // succeeds.
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
      (st.st_mode & 07777) != 0700 && ::chmod(path.c_str(), 0700) != 0) {
    const int err = errno;
    return fail("cannot make the folder " + path + " private: " + std::strerror(err));
  }
  return {};
}

}  // namespace shell::gtk
