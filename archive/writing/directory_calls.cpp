// The launcher's real directory call (see directory_calls.h).
#include "archive/writing/directory_calls.h"

#include <windows.h>

#include "archive/writing/protected_descriptor.h"

namespace launcher {

std::uint32_t createDirectory(CreatedObjects* created, const wchar_t* path) {
  if (CreateDirectoryW(path, createdObjectAttributes(created))) return 0;
  return GetLastError();
}

}  // namespace launcher
