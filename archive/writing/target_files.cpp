// Opening target files for writing (see target_files.h).
#include "archive/writing/target_files.h"

#include "archive/writing/protected_descriptor.h"

namespace launcher {

HANDLE openTargetFile(const wchar_t* path) {
  SECURITY_ATTRIBUTES* const attributes = createdObjectAttributes();
  const DWORD flags = attributes != nullptr ? FILE_FLAG_OPEN_REPARSE_POINT : 0;
  // Reading the attributes back needs a right that GENERIC_WRITE lacks; it
  // takes no part in sharing.
  const DWORD access = GENERIC_WRITE | (attributes != nullptr ? FILE_READ_ATTRIBUTES : 0);
  HANDLE file = CreateFileW(path, access, FILE_SHARE_WRITE, attributes, CREATE_ALWAYS, flags, nullptr);
  if (file == INVALID_HANDLE_VALUE || attributes == nullptr) return file;
  // Opened without following: a link found there (only an administrator
  // could have left one in a guarded folder) is not written through; it
  // is refused.
  FILE_ATTRIBUTE_TAG_INFO tag;
  if (!GetFileInformationByHandleEx(file, FileAttributeTagInfo, &tag, sizeof tag) ||
      (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    CloseHandle(file);
    SetLastError(ERROR_CANT_ACCESS_FILE);
    return INVALID_HANDLE_VALUE;
  }
  return file;
}

}  // namespace launcher
