// The hold every start keeps on its extraction directory while its
// application runs: the directory opened without delete sharing, so that
// it can't be deleted or renamed away under a running application, and so
// that another launcher that would tidy away versions no one runs can tell
// this one is in use (its own open for deleting fails with a sharing
// violation). Files inside stay free to change; only the folder itself is
// held. An elevated start's guard (directory_guard.h) holds the directory
// from before the extraction on its own terms; this hold is the same for
// every start and never ends one: a directory that can't be opened is
// simply not held.
#pragma once

#include <windows.h>

namespace launcher {

// The driver's (all zero at first; main thread only).
struct VersionHold {
  bool holding;
  HANDLE held;
};

// Opens `directory` (which the extraction has made) and keeps it open.
void holdVersionFolder(VersionHold* hold, const wchar_t* directory);

// Lets it go (once the application has ended).
void releaseVersionFolder(VersionHold* hold);

}  // namespace launcher
