// The launcher's own resources (see own_resource.h).
#include "base/own_resource.h"

#include <windows.h>

namespace launcher {

// Finds, loads and locks a resource, and fills in bytes and size only once all three steps have
// succeeded.
OwnResource ownResource(unsigned type, unsigned id) {
  OwnResource resource = {nullptr, 0};
  // A null module means the exe that started the process.
  HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(type));
  if (found == nullptr) return resource;
  HGLOBAL loaded = LoadResource(nullptr, found);
  const void* locked = loaded != nullptr ? LockResource(loaded) : nullptr;
  if (locked == nullptr) return resource;
  resource.bytes = static_cast<const unsigned char*>(locked);
  resource.size = SizeofResource(nullptr, found);
  return resource;
}

}  // namespace launcher
