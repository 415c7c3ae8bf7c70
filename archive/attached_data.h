// Finding the attached data (resource 27, RT_RCDATA, in the launcher's own
// image) and checking its "VOQ" header.
#pragma once

#include <cstdint>

struct AttachedData {
  const unsigned char* bytes;  // null when the resource is missing or unusable
  std::uint64_t size;
};

struct CompressedSpan {
  const unsigned char* bytes;
  std::uint64_t size;
};

AttachedData findAttachedData();

// The span after the header; ends the launcher with "Error, couldn't find
// attached data header." when the resource is missing, shorter than the
// header, or does not start with it.
CompressedSpan checkAttachedDataHeader(AttachedData data);
