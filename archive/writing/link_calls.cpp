// The launcher's real link call (see link_calls.h).
#include "archive/writing/link_calls.h"

#include <windows.h>

namespace launcher {

bool makeHardLink(const wchar_t* link, const wchar_t* existing, std::uint32_t* error) {
  if (CreateHardLinkW(link, existing, nullptr)) return true;
  *error = GetLastError();
  return false;
}

}  // namespace launcher
