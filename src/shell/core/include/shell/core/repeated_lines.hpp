#pragma once
// Lines that a page can make the program write as often as it sends something wrong: the first
// few of each text in a second are written, the rest counted and told as one line when the
// next second's first comes.
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

class RepeatedLines {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds kWindow{1};
  static constexpr std::uint64_t kBurst = 3;  // lines of one text written per window
  static constexpr std::size_t kMostTexts = 32;

  // The lines to write now for one occurrence of `line` (none while it is being counted).
  std::vector<std::string> admit(std::string_view line, Clock::time_point now);

 private:
  struct Seen {
    Clock::time_point since;
    std::uint64_t written = 0;
    std::uint64_t counted = 0;
  };
  std::map<std::string, Seen, std::less<>> seen_;
};

}  // namespace shell
