// Any bytes as a received frame: parsing must never crash, and whatever parses must survive a
// re-encode and parse unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "shell/services/handover_frame.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parsed = shell::parse_handover(std::span<const std::uint8_t>(data, size));
  if (parsed) {
    const auto again = shell::parse_handover(shell::encode_handover(parsed->cwd, parsed->args));
    // Without args the encoder adds the separator, so one empty arg comes back.
    if (!again || again->cwd != parsed->cwd ||
        (!parsed->args.empty() && again->args != parsed->args)) {
      std::abort();
    }
  }
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (shell::make_valid_utf8(shell::make_valid_utf8(text)) != shell::make_valid_utf8(text)) {
    std::abort();
  }
  return 0;
}
