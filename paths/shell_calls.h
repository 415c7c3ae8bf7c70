// The launcher's two shell32 services, each reached only for the call.
//
// Importing shell32 would have the loader map it, with the windowing and
// COM libraries it depends on, at every start before anything else runs,
// and keep it for the life of the process: under Wine megabytes of working
// set and tens of milliseconds (docs/performance.md). Loaded for a call and let go right after, it
// costs its load only where a call is made (a shell folder in the
// extraction spec, the first directory made, the child's command line)
// and never adds to the memory the decoding window needs.
#pragma once

#include <windows.h>

namespace launcher {

// CommandLineToArgvW; nullptr (as when the call fails) if shell32 can't be
// loaded. The array is the caller's (LocalAlloc'ed), as with the call itself.
wchar_t** shellCommandLineToArgv(const wchar_t* commandLine, int* count);

// SHGetFolderPathW(no window, folder, no token, flags, path); E_FAIL if
// shell32 can't be loaded. `path` holds MAX_PATH units, as the call needs.
HRESULT shellGetFolderPath(int folder, DWORD flags, wchar_t* path);

}  // namespace launcher
