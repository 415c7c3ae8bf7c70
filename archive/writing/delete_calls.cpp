// Deleting an open file or folder by its handle (see delete_calls.h).
#include "archive/writing/delete_calls.h"

namespace launcher {

namespace {
// FileDispositionInfoEx of FILE_INFO_BY_HANDLE_CLASS, which not every
// toolchain's headers name yet.
constexpr int kDispositionInfoEx = 21;
constexpr ULONG kDispositionDelete = 0x1;
constexpr ULONG kDispositionPosixSemantics = 0x2;
}  // namespace

bool markForDeletion(HANDLE handle) {
  // Systems before Windows 10 1607, and Wine 8, refuse the class; the
  // classic delete follows.
  struct {
    ULONG flags;
  } posix = {kDispositionDelete | kDispositionPosixSemantics};
  if (SetFileInformationByHandle(handle, static_cast<FILE_INFO_BY_HANDLE_CLASS>(kDispositionInfoEx), &posix,
                                 sizeof posix)) {
    return true;
  }
  FILE_DISPOSITION_INFO disposition;
  disposition.DeleteFile = TRUE;
  return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

}  // namespace launcher
