// The hold on the extraction directory while the application runs (see
// version_hold.h).
#include "archive/trust/version_hold.h"

namespace launcher {

void holdVersionFolder(VersionHold* hold, const wchar_t* directory) {
  // Reading and writing shared, deleting not. The access is listing: a
  // handle that may only read attributes takes no part in sharing, so it
  // would hold nothing; an elevated start's guard, which holds the same
  // directory so, and other starts of the same version open it alike. The
  // folder itself is opened, never what a link in its place points to.
  HANDLE held = CreateFileW(directory, FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (held == INVALID_HANDLE_VALUE) return;
  hold->held = held;
  hold->holding = true;
}

void releaseVersionFolder(VersionHold* hold) {
  if (!hold->holding) return;
  CloseHandle(hold->held);
  hold->holding = false;
}

}  // namespace launcher
