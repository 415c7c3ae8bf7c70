// The packer's own path and the processor count from Windows (see
// system_facts.h).
#include "packer/system_facts.h"

#include <windows.h>

namespace pack {

std::wstring ownProgramPath() {
  std::wstring own(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, &own[0], static_cast<DWORD>(own.size()));
    if (n == 0) return std::wstring();
    if (n < own.size()) {
      own.resize(n);
      return own;
    }
    own.resize(own.size() * 2);
  }
}

unsigned processorCount() {
  const DWORD n = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
  return n != 0 ? n : 1;
}

std::uint32_t processId() { return GetCurrentProcessId(); }

}  // namespace pack
