// Walking the zstd frames of attached data (or of any span of frames)
// without decoding them: where each data or skippable frame starts and how
// many bytes it takes, as zstd measures it from the frame's own headers and
// block headers. The packer's checks, the fuzzer, the benchmarks and the
// tests walk frames this one way. Portable C++ over zstd.
#pragma once

#include <cstdint>

namespace format {

// The bytes of the whole frame at `at` among `size` bytes at `span`: 0 when
// no whole frame starts there (the end of the span, the trailer, bytes cut
// short or damaged so that the frame can't be measured).
std::uint64_t frameBytesAt(const unsigned char* span, std::uint64_t size, std::uint64_t at);

// A walk over the frames in a row from `next`: each nextFrame call sets
// `at` and `bytes` to the frame at `next` and moves `next` past it. A caller
// that passes over more than one frame at once (a record table and its data
// frame) sets `next` itself.
struct FrameWalk {
  const unsigned char* span = nullptr;
  std::uint64_t size = 0;
  std::uint64_t next = 0;   // where the next frame starts
  std::uint64_t at = 0;     // the current frame's first byte
  std::uint64_t bytes = 0;  // and its bytes
};

inline FrameWalk walkFrames(const unsigned char* span, std::uint64_t size, std::uint64_t from) {
  FrameWalk walk;
  walk.span = span;
  walk.size = size;
  walk.next = from;
  return walk;
}

// False, with nothing moved, where no whole frame starts at `next`.
bool nextFrame(FrameWalk& walk);

}  // namespace format
