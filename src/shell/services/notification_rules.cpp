/*
 * Maps a requested sound name to a sound-theme name, decides the notification identity from where
 * the executable lies, and reads that location from /proc/self/exe.
 */
#include "shell/services/notification_rules.hpp"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>

namespace shell {

std::optional<std::string> notification_sound(std::string_view requested) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kNamed{{
      {"Default", "message"},
      {"IM", "message-new-instant"},
      {"Mail", "message-new-email"},
      {"Reminder", "alarm-clock-elapsed"},
      {"SMS", "message-new-instant"},
  }};
  // Names compare with exact case, so "mail" matches nothing here.
  for (const auto& [name, sound] : kNamed) {
    if (requested == name) return std::string(sound);
  }
  // The looping sounds: "Alarm", "Alarm2" ... "Alarm10", "Call", "Call2" ... "Call10".
  for (const auto& [prefix, sound] :
       {std::pair<std::string_view, std::string_view>{"Alarm", "alarm-clock-elapsed"},
        {"Call", "phone-incoming-call"}}) {
    if (!requested.starts_with(prefix)) continue;
    const std::string_view rest = requested.substr(prefix.size());
    if (rest.empty()) return std::string(sound);
    // Only suffixes 2 to 10 written as std::to_string writes them qualify, so "Alarm1", "Alarm02"
    // and "Alarm11" stay silent.
    for (int n = 2; n <= 10; ++n) {
      if (rest == std::to_string(n)) return std::string(sound);
    }
  }
  return std::nullopt;
}

std::optional<std::string> notification_identity(std::string_view executable_path,
                                                 std::string_view identifier) {
  std::string_view folder = executable_path;
  const auto slash = folder.rfind('/');
  folder = slash == std::string_view::npos ? std::string_view{} : folder.substr(0, slash);
  // The last two names of the folder path, compared with exact case.
  for (std::string_view dev : {"/build/debug", "/build/release"}) {
    // The second test covers a relative path whose folder is exactly build/debug;
    // /opt/x/build/debug/app gives none, /opt/x/Build/debug/app gives the identifier.
    if (folder.ends_with(dev) || folder == dev.substr(1)) return std::nullopt;
  }
  return std::string(identifier);
}

Result<std::string> read_executable_path() {
  std::string path(PATH_MAX, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
  if (n < 0) return fail(std::strerror(errno));
  // readlink adds no terminator and cuts a long target silently, so a result filling the whole
  // buffer is taken as too long.
  if (static_cast<std::size_t>(n) >= path.size()) return fail(std::strerror(ENAMETOOLONG));
  path.resize(static_cast<std::size_t>(n));
  return path;
}

}  // namespace shell
