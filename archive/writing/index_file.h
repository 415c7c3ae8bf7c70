// The extraction directory's index as a file (format/dir_index.h): read
// whole, and written under a temporary name, flushed to the disk, closed
// and only then renamed over the index, so that the index name only ever
// holds a whole index (or a damaged one after a power loss, which its
// checksum tells), never a half-written one.
#pragma once

#include <cstddef>
#include <cstdint>

namespace launcher {

struct CreatedObjects;

// <directory>\.ormix-index, whole, into a buffer the caller frees with
// std::free, and the file's own last-write time as the file system keeps
// it. False when it is missing, can't be read, or holds more than
// format::kMaxIndexBytes bytes.
bool readIndexFile(const wchar_t* directory, unsigned char** bytes, std::uint64_t* size, std::uint64_t* lastWriteTime);

// The same for another folder's index (a sibling version's): at most
// `maxBytes` bytes, and an index that is a link (a reparse point) is opened
// as itself, not followed, and not read.
bool readOtherIndexFile(const wchar_t* directory, std::uint64_t maxBytes, unsigned char** bytes, std::uint64_t* size,
                        std::uint64_t* lastWriteTime);

// `size` bytes become <directory>\.ormix-index: written to
// <directory>\.ormix-index.new (made as a target file is made, so that an
// elevated start protects it), flushed when `flush` says so, closed,
// renamed over the index. False when any step fails; the temporary file is
// then removed.
bool writeIndexFile(CreatedObjects* created, const wchar_t* directory, const unsigned char* bytes, std::size_t size,
                    bool flush);

// Removes <directory>\.ormix-index (the name itself, never what a link
// leads to): at once where the file system has the delete with POSIX
// semantics, else when its last handle closes. True when it is gone or
// marked to go, or was not there; `indexPath` gets its path (kPathUnits).
bool removeIndexFile(const wchar_t* directory, wchar_t* indexPath);

// Removes a temporary file a start cut short while writing the index left.
void removeIndexTemporary(const wchar_t* directory);

}  // namespace launcher
