// The extraction loop: every record of the archive to a file under the
// extraction directory, leaving alone a file whose CRC-32 matches, and
// stepping over whole frames whose files all match.
#pragma once

#include <cstddef>
#include <cstdint>

namespace launcher {

// Child executable path, NUL included: the first record's target path must
// fit here, which also bounds the extraction directory a launcher can use.
constexpr std::size_t kChildPathUnits = 1024;

// Reads the open archive (archive_reader.h) up to the end record into
// `directory`; every failure ends the launcher. Returns once every file is
// written and closed. The first record's target path goes into `childPath`
// (kChildPathUnits units) while that is still empty; it stays empty when the
// archive holds no file.
void extractArchive(const wchar_t* directory, wchar_t* childPath);

// Existing files are read for their checksum in pieces of this size: large
// enough that a file costs few system calls, and one buffer of it is all the
// memory a check takes.
constexpr std::size_t kExistingPieceBytes = 1 << 20;

// The CRC-32 of the file at `path` (0 folded to 1), read in pieces with
// read, write and delete sharing. False when it is missing, can't be opened,
// is not `expectedSize` bytes long, or a read fails or comes back short:
// such a file matches no record.
bool checksumExistingFile(const wchar_t* path, std::uint64_t expectedSize, std::uint32_t* checksum);

// The same through a buffer of the caller's (kExistingPieceBytes bytes),
// for a thread of its own; it gives up, false, once `*stop` is not 0.
bool checksumExistingFileWith(const wchar_t* path, std::uint64_t expectedSize, unsigned char* piece,
                              const volatile long* stop, std::uint32_t* checksum);

// directory + "\" + name into `out` (kPathUnits units); false when it would
// not fit.
bool tryBuildPath(wchar_t* out, const wchar_t* directory, const char16_t* name, std::size_t nameUnits);

}  // namespace launcher
