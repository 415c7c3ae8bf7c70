// The extraction's file calls, for whichever thread makes them: opening a
// target file for writing (the one way the extraction creates a file),
// writing and closing it, and reading an existing file for the reuse check.
// A link-time seam: the launcher links the system's calls (file_calls.cpp);
// a host build of the thread protocols links files of its own, so that the
// protocols run without the system. The header knows no system type: a
// file is the system's handle as an opaque value.
#pragma once

#include <cstddef>
#include <cstdint>

namespace launcher {

using FileHandle = void*;

// What an elevated start creates its files with (protected_descriptor.h).
struct CreatedObjects;

// Creates or empties `path` for writing (sharing writing only, so that a
// second writer can't slip in, and a reader sees the file grow). A file
// there that has other names (hard links) is not emptied but replaced:
// its name removed and a new file made, so the other names keep theirs. In an
// elevated start (createdObjectAttributes(created) set) a new file takes the
// protected descriptor, and a link at `path` is opened as itself, never
// followed, and refused. False when the file can't be opened (lastError()
// tells why); the caller reports it.
bool openTargetFile(CreatedObjects* created, const wchar_t* path, FileHandle* file);

// Writes all `count` bytes at the file's position; false when the system
// refuses (lastError() tells why).
bool writeToFile(FileHandle file, const unsigned char* bytes, std::uint32_t count);

// Closes a file opened by openTargetFile or openExistingFile. For a file
// just written this may take a virus scanner's look at it.
void closeFile(FileHandle file);

// Opens `path` for reading with read, write and delete sharing. False when
// it can't be opened; `*folderMissing` then tells whether a folder on the
// path is missing.
bool openExistingFile(const wchar_t* path, FileHandle* file, bool* folderMissing);

// The file's size in bytes; false when it can't be read.
bool fileSize(FileHandle file, std::uint64_t* bytes);

// Reads up to `want` bytes into `into`; false when the read fails, else
// the bytes read in `*got` (fewer at the file's end).
bool readFromFile(FileHandle file, unsigned char* into, std::uint32_t want, std::uint32_t* got);

}  // namespace launcher
