// Lookup in the embedded table. Every lookup decompresses afresh: no file's bytes are cached.
#include <brotli/decode.h>

#include <cstdlib>
#include <memory>
#include <utility>

#include "shell/assets/assets.hpp"

namespace shell {
namespace {

struct DecoderDeleter {
  void operator()(BrotliDecoderState* s) const noexcept { BrotliDecoderDestroyInstance(s); }
};

// The decoder's window for a large file is fresh memory on every request, and faulting its
// pages in costs more than the decoding: the largest block is kept for the next request.
constexpr std::size_t kKeptBlock = 64 * 1024;
struct alignas(std::max_align_t) BlockHeader {
  std::size_t size;
};
struct KeptBlock {
  BlockHeader* block = nullptr;
  ~KeptBlock() { std::free(block); }
};
thread_local KeptBlock kept_block;

void* decoder_alloc(void*, std::size_t size) {
  BlockHeader*& kept = kept_block.block;
  if (kept != nullptr && size >= kKeptBlock && kept->size >= size && kept->size / 2 <= size) {
    return std::exchange(kept, nullptr) + 1;
  }
  auto* block = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + size));
  if (block == nullptr) return nullptr;
  block->size = size;
  return block + 1;
}

void decoder_free(void*, void* address) {
  if (address == nullptr) return;
  BlockHeader* block = static_cast<BlockHeader*>(address) - 1;
  BlockHeader*& kept = kept_block.block;
  if (block->size >= kKeptBlock && (kept == nullptr || kept->size < block->size)) {
    std::free(std::exchange(kept, block));
    return;
  }
  std::free(block);
}

// One complete stream and nothing after it; anything else does not decompress.
std::optional<std::string> decompress(std::span<const unsigned char> stored) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> state(
      BrotliDecoderCreateInstance(decoder_alloc, decoder_free, nullptr));
  if (!state) return std::nullopt;

  // Text compresses about four to one; growing a buffer copies it, and filling it first with
  // zeros would touch every page twice.
  std::string out;
  std::size_t capacity = stored.size() < 64 ? 256 : stored.size() * 4;
  std::size_t written = 0;
  std::size_t available_in = stored.size();
  const std::uint8_t* next_in = stored.data();
  for (;;) {
    // Keeps the bytes written so far; the rest is left for the decoder to fill.
    out.resize_and_overwrite(capacity, [](char*, std::size_t n) { return n; });
    std::size_t available_out = capacity - written;
    auto* next_out = reinterpret_cast<std::uint8_t*>(out.data()) + written;
    BrotliDecoderResult r = BrotliDecoderDecompressStream(state.get(), &available_in, &next_in,
                                                          &available_out, &next_out, nullptr);
    written = capacity - available_out;
    if (r == BROTLI_DECODER_RESULT_SUCCESS) {
      if (available_in != 0) return std::nullopt;
      out.resize(written);
      return out;
    }
    if (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
      capacity *= 2;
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
