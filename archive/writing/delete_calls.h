// The one way the launcher deletes a file or folder it holds open: by the
// handle, so that the name deleted is the one that was opened and checked,
// never a name swapped in meanwhile.
#pragma once

#include <windows.h>

namespace launcher {

// Marks the open file or folder (opened with DELETE) for deletion: its name
// goes at once where the file system can (Windows 10's delete with POSIX
// semantics, which a program that has the file open for reading doesn't
// delay), else when its last handle closes; a folder only while it is
// empty.
bool markForDeletion(HANDLE handle);

}  // namespace launcher
