// The forms of a user's path the packer needs: the absolute form, and the
// form that lifts the system's path-length limit for opening files deep
// inside a tree. The header is free of system headers so that every part of
// the packer can use it the same way on each system it builds for.
#pragma once

#include <string>

namespace pack {

// The absolute form of `path` (GetFullPathNameW): backslashes only, no "."
// or ".." parts. Empty when the system refuses the path.
std::wstring fullPath(const std::wstring& path);

// `path` in the form that lifts the MAX_PATH limit ("\\?\C:\..." or
// "\\?\UNC\server\share\..."), for opening files deep inside a tree.
std::wstring longPath(const std::wstring& path);

}  // namespace pack
