// Attached data lookup (see attached_data.h).
#include "archive/reading/attached_data.h"

#include "base/own_resource.h"
#include "format/attached_format.h"

namespace launcher {

AttachedData findAttachedData() {
  const OwnResource resource = ownResource(format::kAttachedDataResourceType, format::kAttachedDataResourceId);
  return AttachedData{resource.bytes, resource.bytes != nullptr ? resource.size : 0};
}

}  // namespace launcher
