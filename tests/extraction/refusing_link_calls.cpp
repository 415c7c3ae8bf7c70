// The link call of a volume that makes no links (FAT, exFAT, many shares),
// linked into a test launcher in place of the real one: every link is
// refused as such a volume refuses it.
#include <windows.h>

#include "archive/writing/link_calls.h"

namespace launcher {

bool makeHardLink(const wchar_t*, const wchar_t*, std::uint32_t* error) {
  *error = ERROR_INVALID_FUNCTION;
  return false;
}

}  // namespace launcher
