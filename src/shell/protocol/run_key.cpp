/*
 * Draws the per-run key from the kernel's random source and writes it in Z85, each 4 bytes as 5
 * characters, so 16 bytes become 20 characters.
 */
#include <sys/random.h>

#include <cerrno>
#include <cstring>

#include "shell/protocol/page_protocol.hpp"

namespace shell {

std::string z85_encode(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
  std::string out;
  // A length that is not a multiple of 4 gives an empty string rather than a partial encoding.
  if (bytes.size() % 4 != 0) return out;
  out.reserve(bytes.size() / 4 * 5);
  for (std::size_t i = 0; i < bytes.size(); i += 4) {
    std::uint32_t value = 0;
    for (std::size_t j = 0; j < 4; ++j) {
      value = (value << 8) | static_cast<unsigned char>(bytes[i + j]);
    }
    char group[5];
    for (int k = 4; k >= 0; --k) {
      group[k] = kAlphabet[value % 85];
      value /= 85;
    }
    out.append(group, 5);
  }
  return out;
}

Result<std::string> generate_run_key() {
  std::string raw(16, '\0');
  std::size_t got = 0;
  // getrandom may return fewer bytes than asked or fail with EINTR, so the loop retries until all
  // 16 bytes are filled.
  while (got < raw.size()) {
    const ssize_t n = ::getrandom(raw.data() + got, raw.size() - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(std::string("cannot draw the per-run key: ") + std::strerror(errno));
    }
    got += static_cast<std::size_t>(n);
  }
  return z85_encode(raw);
}

}  // namespace shell
