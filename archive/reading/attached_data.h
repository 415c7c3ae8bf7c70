// Finding the attached data in the launcher's own image: resource
// format::kAttachedDataResourceId of type format::kAttachedDataResourceType.
// Its header is checked when the archive is opened (archive_reader.h).
#pragma once

#include <cstdint>

namespace launcher {

struct AttachedData {
  const unsigned char* bytes;  // null when the resource is missing or unusable
  std::uint64_t size;
};

AttachedData findAttachedData();

}  // namespace launcher
