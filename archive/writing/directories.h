// Directory creation for files about to be written: the directory that
// holds a path and any missing ancestors, with a cache of directories known
// to exist (seeded with the user's profile folder, "{HOME}").
//
// The writer calls it for every file (on its thread), and an elevated
// start's guard once before, for the extraction directory itself.
#pragma once

#include <cstddef>

#include "base/bounded_text.h"

namespace launcher {

constexpr std::size_t kMemoEntries = 1024;

struct CreatedObjects;

// The cache of one extraction, all zero until its maker sets `created`
// (what the directories are made with). Used by one thread at a time. Its
// other fields are directories.cpp's.
struct DirectoryCache {
  CreatedObjects* created;
  // Entries are heap copies, never freed or removed.
  wchar_t* entries[kMemoEntries];
  int count;
  // Working copy of ensureParentDirectories: one buffer for the whole walk,
  // in which each level is the prefix cut at its backslash, and the cut
  // indices of the levels (at most one level per unit of a path).
  wchar_t walk[kPathUnits];
  std::size_t cuts[kPathUnits];
};

// True when `directory` is remembered, is a drive name like "C:", exists, or
// was created; false when it can't be created.
bool ensureDirectory(DirectoryCache* cache, const wchar_t* directory);

// Makes `directory` and its missing ancestors; true when it exists
// afterwards.
bool ensureDirectoryPath(DirectoryCache* cache, const wchar_t* directory);

// Makes the directory holding `path` and its missing ancestors. True when it
// exists afterwards (or `path` names none); the extraction loop ignores it.
bool ensureParentDirectories(DirectoryCache* cache, const wchar_t* path);

}  // namespace launcher
