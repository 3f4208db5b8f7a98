// Memory of a process tree counted once: the distinct physical pages resident in any of the
// given processes, read from /proc/PID/pagemap (page frame numbers need root). PSS splits a
// shared page among every process that maps it, other programs' WebKit processes included, so
// it moves with whatever else runs; the distinct count does not.
//
//   resident_pages PID...    prints the distinct resident size in KiB, or fails
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr std::uint64_t kPresent = 1ULL << 63;
constexpr std::uint64_t kFrameMask = (1ULL << 55) - 1;

// Appends the frames of every present page of `pid`; false when the process cannot be read.
bool collect(const std::string& pid, long page_size, std::vector<std::uint64_t>& frames) {
  std::ifstream maps("/proc/" + pid + "/maps");
  const int pagemap = open(("/proc/" + pid + "/pagemap").c_str(), O_RDONLY | O_CLOEXEC);
  if (!maps || pagemap < 0) {
    if (pagemap >= 0) close(pagemap);
    return false;
  }
  std::vector<std::uint64_t> chunk(1 << 16);
  std::string line;
  while (std::getline(maps, line)) {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    char dash = 0;
    std::istringstream(line) >> std::hex >> start >> dash >> end;
    for (std::uint64_t page = start / page_size; page < end / page_size;) {
      const std::uint64_t count = std::min<std::uint64_t>(chunk.size(), end / page_size - page);
      const ssize_t got = pread(pagemap, chunk.data(), count * sizeof(std::uint64_t),
                                static_cast<off_t>(page * sizeof(std::uint64_t)));
      if (got <= 0) break;
      const auto entries = static_cast<std::size_t>(got) / sizeof(std::uint64_t);
      for (std::size_t i = 0; i < entries; ++i) {
        if ((chunk[i] & kPresent) != 0 && (chunk[i] & kFrameMask) != 0)
          frames.push_back(chunk[i] & kFrameMask);
      }
      page += entries;
    }
  }
  close(pagemap);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const long page_size = sysconf(_SC_PAGESIZE);
  std::vector<std::uint64_t> frames;
  for (int i = 1; i < argc; ++i) collect(argv[i], page_size, frames);  // a gone process counts 0
  if (frames.empty()) {
    std::fputs("resident_pages: no page frames readable (needs root)\n", stderr);
    return 1;
  }
  std::sort(frames.begin(), frames.end());
  const auto distinct = std::unique(frames.begin(), frames.end()) - frames.begin();
  std::printf("%lld\n", static_cast<long long>(distinct) * page_size / 1024);
  return 0;
}
