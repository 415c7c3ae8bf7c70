// Attached data lookup and header check (see attached_data.h).
#include "archive/attached_data.h"

#include <windows.h>

#include "driver/fatal.h"
#include "format/attached_format.h"

namespace {
constexpr int kAttachedDataId = 27;
}

AttachedData findAttachedData() {
  AttachedData data = {nullptr, 0};
  HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(kAttachedDataId),
                              MAKEINTRESOURCEA(10) /* RT_RCDATA */);
  if (found == nullptr) return data;
  HGLOBAL loaded = LoadResource(nullptr, found);
  if (loaded == nullptr) return data;
  const void* locked = LockResource(loaded);
  if (locked == nullptr) return data;
  data.bytes = static_cast<const unsigned char*>(locked);
  data.size = SizeofResource(nullptr, found);
  return data;
}

CompressedSpan checkAttachedDataHeader(AttachedData data) {
  // A missing resource or one too short for the header reads as a wrong
  // header; nothing outside the resource is ever looked at.
  if (data.bytes == nullptr || data.size < format::kHeaderBytes || data.bytes[0] != format::kHeader[0] ||
      data.bytes[1] != format::kHeader[1] || data.bytes[2] != format::kHeader[2]) {
    fatalError("Error, couldn't find attached data header.");
  }
  return CompressedSpan{data.bytes + format::kHeaderBytes, data.size - format::kHeaderBytes};
}
