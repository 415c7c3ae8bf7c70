// Frame listing of the compressed span (see frames.h).
#include "bench/limits/frames.h"

#include <zstd.h>

#include "bytes/little_endian.h"
#include "format/attached_format.h"
#include "format/frame_walk.h"

namespace limits {

std::vector<Frame> listFrames(const unsigned char* span, std::uint64_t spanBytes) {
  std::vector<Frame> frames;
  format::FrameWalk walk = format::walkFrames(span, spanBytes, 0);
  while (format::nextFrame(walk)) {
    // zstd reserves sixteen magic numbers for skippable frames, differing only in the low four
    // bits, so the mask drops those first: 0x184D2A53 becomes 0x184D2A50 and counts as skippable.
    const bool skippable = (le::read32(span + walk.at) & ZSTD_MAGIC_SKIPPABLE_MASK) == ZSTD_MAGIC_SKIPPABLE_START;
    frames.push_back({walk.at, walk.bytes, skippable});
  }
  return frames;
}

}  // namespace limits
