// Walking frames without decoding them (see frame_walk.h).
#include "format/frame_walk.h"

#include <cstddef>

#include <zstd.h>

namespace format {

std::uint64_t frameBytesAt(const unsigned char* span, std::uint64_t size, std::uint64_t at) {
  if (at >= size) return 0;
  const std::size_t bytes = ZSTD_findFrameCompressedSize(span + at, static_cast<std::size_t>(size - at));
  return ZSTD_isError(bytes) ? 0 : bytes;
}

bool nextFrame(FrameWalk& walk) {
  const std::uint64_t bytes = frameBytesAt(walk.span, walk.size, walk.next);
  if (bytes == 0) return false;
  walk.at = walk.next;
  walk.bytes = bytes;
  walk.next += bytes;
  return true;
}

}  // namespace format
