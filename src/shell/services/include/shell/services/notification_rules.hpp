#pragma once
// How a notification request becomes what the desktop shows: its sound and its identity.
#include <optional>
#include <string>
#include <string_view>

#include "shell/base/error.hpp"

namespace shell {

// Only the notification layer's own sound names give a sound (freedesktop sound-theme name);
// any other name, "default" included, gives a silent notification.
std::optional<std::string> notification_sound(std::string_view requested);

// The application identity, or none (the service's default identity) when the executable lies
// in a development build folder (its folder path ends in build/debug or build/release).
std::optional<std::string> notification_identity(std::string_view executable_path,
                                                 std::string_view identifier);

// The running executable's path; the error text is the system error's display text.
Result<std::string> read_executable_path();

}  // namespace shell
