// The doubling growth of the launcher's heap arrays (see growing_array.h).
#include "base/growing_array.h"

#include <cstdint>
#include <cstdlib>

namespace launcher {

bool growArray(void** buffer, std::size_t* capacity, std::size_t need, std::size_t itemBytes) {
  if (need <= *capacity) return true;
  const std::size_t most = SIZE_MAX / (itemBytes == 0 ? 1 : itemBytes);
  if (need > most) return false;
  std::size_t more = *capacity == 0 ? kFirstGrowingItems : *capacity;
  while (more < need) more = more > most / 2 ? most : more * 2;
  void* bigger = std::realloc(*buffer, more * itemBytes);
  if (bigger == nullptr) return false;
  *buffer = bigger;
  *capacity = more;
  return true;
}

}  // namespace launcher
