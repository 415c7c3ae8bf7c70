// Opening a target file for writing (see target_files.h).
#include "archive/target_files.h"

namespace launcher {

HANDLE openTargetForWriting(const wchar_t* path) {
  return CreateFileW(path, GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS, 0, nullptr);
}

}  // namespace launcher
