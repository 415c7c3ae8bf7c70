// The launcher's own resources, by type and id: the attached data, the
// settings, the splash image and the version information are all read
// through here, in place (a resource stays mapped with the image).
#pragma once

#include <cstdint>

namespace launcher {

struct OwnResource {
  const unsigned char* bytes;  // null when the image has no such resource
  std::uint32_t size;
};

// The resource of numeric `type` and `id` in the launcher's own image; null
// bytes when it is missing or can't be loaded.
OwnResource ownResource(unsigned type, unsigned id);

}  // namespace launcher
