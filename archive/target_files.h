// Opening a target file for writing: the one place that creates the files
// the extraction writes, so that how they are created (sharing, what an
// existing file or a link at the path becomes) is decided here alone.
#pragma once

#include <windows.h>

namespace launcher {

// Creates `path` anew, or empties the file there, for writing: shared for
// writing only, as the extraction has always opened it. INVALID_HANDLE_VALUE
// when it can't be opened (the caller reports it; GetLastError says why).
HANDLE openTargetForWriting(const wchar_t* path);

}  // namespace launcher
