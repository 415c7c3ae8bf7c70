// The launcher's own path: its module path with the directory part in the
// system's short form, computed once and kept for the process's life.
#pragma once

#include <cstddef>

constexpr std::size_t kOwnPathUnits = 4097;  // own path and its directory, NUL included

// The own path; the first call fills it.
const wchar_t* getOwnPath();

// Rewrites the directory part of `path` (a kOwnPathUnits buffer) in short
// form, keeping the file name as the system reported it.
void shortenDirectoryPart(wchar_t* path);
