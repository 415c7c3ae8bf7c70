// Opening a target file for writing: the one way the extraction writes a
// file, for whichever thread writes it.
#pragma once

#include <windows.h>

namespace launcher {

// Creates or empties `path` for writing (sharing writing only, so that a
// second writer can't slip in, and a reader sees the file grow). In an
// elevated start (createdObjectAttributes() set) a new file takes the
// protected descriptor, and a link at `path` is opened as itself, never
// followed, and refused. INVALID_HANDLE_VALUE when the file can't be
// opened; the caller reports it.
HANDLE openTargetFile(const wchar_t* path);

}  // namespace launcher
