// Lookup in the embedded table. Every lookup decompresses afresh; nothing is cached.
#include <brotli/decode.h>

#include <memory>

#include "shell/assets.hpp"

namespace shell {
namespace {

struct DecoderDeleter {
  void operator()(BrotliDecoderState* s) const noexcept { BrotliDecoderDestroyInstance(s); }
};

// One complete stream and nothing after it; anything else does not decompress.
std::optional<std::string> decompress(std::span<const unsigned char> stored) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!state) return std::nullopt;

  std::string out;
  out.resize(stored.size() < 64 ? 64 : stored.size());
  std::size_t available_in = stored.size();
  const std::uint8_t* next_in = stored.data();
  std::size_t written = 0;
  for (;;) {
    std::size_t available_out = out.size() - written;
    auto* next_out = reinterpret_cast<std::uint8_t*>(out.data()) + written;
    BrotliDecoderResult r = BrotliDecoderDecompressStream(state.get(), &available_in, &next_in,
                                                          &available_out, &next_out, nullptr);
    written = out.size() - available_out;
    if (r == BROTLI_DECODER_RESULT_SUCCESS) {
      if (available_in != 0) return std::nullopt;
      out.resize(written);
      return out;
    }
    if (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
      out.resize(out.size() * 2);
      continue;
    }
    return std::nullopt;  // an error, or the stream ends before it is complete
  }
}

}  // namespace

std::optional<std::string> EmbeddedAssetTable::get(std::string_view key) const {
  auto it = entries_.find(std::string(key));
  if (it == entries_.end()) return std::nullopt;
  return decompress(it->second);
}

bool EmbeddedAssetTable::contains(std::string_view key) const {
  return entries_.contains(std::string(key));
}

}  // namespace shell
