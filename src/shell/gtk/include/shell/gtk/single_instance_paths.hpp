#pragma once
// Where the single-instance lock and socket live: a folder only this user can reach.
#include <sys/un.h>

#include <string>
#include <string_view>

#include "shell/base/error.hpp"

namespace shell::gtk {
// Where a login session keeps each user's runtime folder, "<root>/<uid>".
inline constexpr std::string_view kSessionRuntimeRoot = "/run/user";
// $XDG_RUNTIME_DIR when it is a private folder of ours; with the variable unset (or not an
// absolute path), the session's "<session_root>/<uid>" when that is a private folder of ours;
// otherwise "/tmp/<identifier>-<uid>", created with mode 0700 and checked to be ours (a folder
// someone else made is refused, and the error says so).
Result<std::string> private_runtime_dir(const std::string& identifier);
Result<std::string> private_runtime_dir(const std::string& identifier,
                                        std::string_view session_root);
// True for a real folder (not a link) owned by this user that nobody else may enter.
bool is_private_dir(const std::string& path);
// False when the path does not fit in sun_path.
bool fill_unix_address(const std::string& path, sockaddr_un& address);
}  // namespace shell::gtk
