#pragma once
// Where the web views keep their persistent profile (local storage and the rest).
#include <optional>
#include <string>
#include <string_view>

#include "shell/base/error.hpp"

namespace shell::gtk {

inline constexpr std::string_view kProfileFolderName = "com.dromvale.brelmora";

// "$XDG_DATA_HOME/<name>" when that variable holds an absolute path, else
// "<home>/.local/share/<name>". Empty when neither is known.
std::string profile_folder_path(std::optional<std::string_view> xdg_data_home,
                                std::optional<std::string_view> home, std::string_view name);

// Same rule for the cache, on $XDG_CACHE_HOME and "<home>/.cache".
std::string cache_folder_path(std::optional<std::string_view> xdg_cache_home,
                              std::optional<std::string_view> home, std::string_view name);

// Creates the folder and its missing parents with mode 0700; an existing folder of ours gets
// mode 0700 too.
Result<void> create_private_folder(const std::string& path);

}  // namespace shell::gtk
