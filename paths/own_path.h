// The launcher's own path: its module path with the directory part in the
// system's short form, computed once and kept for the process's life. Its
// directory is what the child finds in ORMIX_ONEFILE_DIRECTORY.
#pragma once

#include <cstddef>

#include "base/bounded_text.h"

namespace launcher {

// Own path and its directory buffer, NUL included. One unit wider than a
// wide path buffer, as launchers have always had it: the width decides only
// which module paths are taken whole (up to 4096 units, where the child's
// command line keeps at most 4095 of the same path) and which end the
// launcher silently (longer ones: a cut own path would name another
// directory in ORMIX_ONEFILE_DIRECTORY).
constexpr std::size_t kOwnPathUnits = kPathUnits + 1;

// The own path; the first call fills it.
const wchar_t* getOwnPath();

// Rewrites the directory part of `path` (a kOwnPathUnits buffer) in short
// form, keeping the file name as the system reported it.
void shortenDirectoryPart(wchar_t* path);

}  // namespace launcher
