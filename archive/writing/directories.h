// Directory creation for files about to be written: the directory that
// holds a path and any missing ancestors, with a memo of directories known
// to exist (seeded with the user's profile folder, "{HOME}").
#pragma once

#include <cstddef>

namespace launcher {

constexpr std::size_t kMemoEntries = 1024;

// True when `directory` is remembered, is a drive name like "C:", exists, or
// was created; false when it can't be created.
bool ensureDirectory(const wchar_t* directory);

// Makes `directory` and its missing ancestors; true when it exists
// afterwards.
bool ensureDirectoryPath(const wchar_t* directory);

// Makes the directory holding `path` and its missing ancestors. True when it
// exists afterwards (or `path` names none); the extraction loop ignores it.
bool ensureParentDirectories(const wchar_t* path);

}  // namespace launcher
