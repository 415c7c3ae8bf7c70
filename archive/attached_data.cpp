// Attached data lookup (see attached_data.h).
#include "archive/attached_data.h"

#include <windows.h>

#include "format/attached_format.h"

namespace launcher {

AttachedData findAttachedData() {
  AttachedData data = {nullptr, 0};
  HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(format::kAttachedDataResourceId),
                              MAKEINTRESOURCEA(format::kAttachedDataResourceType));
  if (found == nullptr) return data;
  HGLOBAL loaded = LoadResource(nullptr, found);
  if (loaded == nullptr) return data;
  const void* locked = LockResource(loaded);
  if (locked == nullptr) return data;
  data.bytes = static_cast<const unsigned char*>(locked);
  data.size = SizeofResource(nullptr, found);
  return data;
}

}  // namespace launcher
