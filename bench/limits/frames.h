// The frames of the attached data as they lie in the compressed span: data
// frames and the skippable frames the packer may put between them (record
// tables). Found from the frame headers alone, without decoding, so the
// limits and the dump can tell where each frame starts and whether the
// archive is cut into groups.
#pragma once

#include <cstdint>
#include <vector>

namespace limits {

struct Frame {
  std::uint64_t offset;  // from the start of the span
  std::uint64_t bytes;   // compressed size, header included
  bool skippable;
};

// Every whole frame from the start of the span; stops at the first bytes
// that are no frame (the trailer, or damage).
std::vector<Frame> listFrames(const unsigned char* span, std::uint64_t spanBytes);

}  // namespace limits
