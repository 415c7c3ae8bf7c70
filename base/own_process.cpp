// The own process's module path and id (see own_process.h).
#include "base/own_process.h"

#include <windows.h>

#include <cstdio>

#include "base/bounded_text.h"

namespace launcher {

std::size_t queryModulePath(wchar_t* dest, std::size_t capacity) {
  const DWORD got = GetModuleFileNameW(nullptr, dest, static_cast<DWORD>(capacity));
  if (got == 0) {
    dest[0] = 0;
    return 0;
  }
  if (got >= capacity) dest[capacity - 1] = 0;
  return got;
}

void formatOwnPid(wchar_t* dest) {
  char text[kPidTextBytes];
  std::snprintf(text, sizeof text, "%ld", static_cast<long>(GetCurrentProcessId()));
  widenNarrow(dest, kPidTextUnits, text);
}

bool moreThanOneProcessor() {
  DWORD_PTR process = 0, system = 0;
  // A failed query counts as one processor, so the write pipeline then starts no threads.
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return false;
  // Subtracting 1 and masking clears the lowest set bit, so something is left only when another
  // bit is set: 6 & 5 is 4 (true), 4 & 3 is 0 (false).
  return (process & (process - 1)) != 0;  // more than one bit
}

unsigned processorsAllowed() {
  DWORD_PTR process = 0, system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return 1;
  unsigned count = 0;
  for (; process != 0; process &= process - 1) ++count;
  return count == 0 ? 1 : count;
}

}  // namespace launcher
