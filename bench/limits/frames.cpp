// Frame listing of the compressed span (see frames.h).
#include "bench/limits/frames.h"

#include <zstd.h>

#include "format/attached_format.h"

namespace limits {

namespace {
// Walks the span by adding each frame's compressed size to the offset, so nothing is decompressed;
// fewer than four bytes left cannot hold a magic number and end the walk.
constexpr std::size_t kMagicBytes = 4;
}  // namespace

std::vector<Frame> listFrames(const unsigned char* span, std::uint64_t spanBytes) {
  std::vector<Frame> frames;
  std::uint64_t at = 0;
  while (spanBytes - at >= kMagicBytes) {
    const std::size_t bytes = ZSTD_findFrameCompressedSize(span + at, static_cast<std::size_t>(spanBytes - at));
    // Keeps the frames found so far; a zero size would leave `at` unchanged and loop forever.
    if (ZSTD_isError(bytes) || bytes == 0) break;
    const bool skippable = (format::readLe32(span + at) & ZSTD_MAGIC_SKIPPABLE_MASK) == ZSTD_MAGIC_SKIPPABLE_START;
    frames.push_back({at, bytes, skippable});
    at += bytes;
  }
  return frames;
}

}  // namespace limits
