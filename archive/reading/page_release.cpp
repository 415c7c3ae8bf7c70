// Handing pages that will not be read again back to the system (see
// page_release.h).
#include "archive/reading/page_release.h"

#include <windows.h>

#include <cstdint>

namespace launcher {

namespace {
// The page size of every x64 Windows.
constexpr std::uintptr_t kPageBytes = 4096;
}  // namespace

const unsigned char* releaseBehind(const unsigned char* from, const unsigned char* reader) {
  if (reader < from || static_cast<std::uint64_t>(reader - from) < kReleaseLagBytes + kReleaseStepBytes) {
    return from;
  }
  const unsigned char* const to = reader - kReleaseLagBytes;
  const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(from) + kPageBytes - 1) & ~(kPageBytes - 1);
  const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(to) & ~(kPageBytes - 1);
  if (end <= first) return from;
  void* const at = reinterpret_cast<void*>(first);
  const SIZE_T bytes = end - first;
  // Windows takes pages that aren't locked out of the working set when
  // asked to unlock them (and says ERROR_NOT_LOCKED). Wine ignores that but
  // drops them on MEM_RESET, which Windows refuses for a view of a file.
  // Neither result matters: the pages are only a hint away from the disk.
  VirtualUnlock(at, bytes);
  VirtualAlloc(at, bytes, MEM_RESET, PAGE_NOACCESS);
  return reinterpret_cast<const unsigned char*>(end);
}

}  // namespace launcher
