// The reuse check: whether a record's file is already in place under the
// extraction directory, by its CRC-32. It owns all of the check's state for
// an extraction (the directory, each thread's buffers, the record table
// being checked and who has which of its entries); the answers themselves
// live in the record cursor's memo, once.
//
// A record table is checked by one call. On one processor the main thread
// checks from the first file up to the first that differs, then from the
// last back to the last that differs. On more, a second thread starts at
// the last file and walks back while the main thread walks forward, each
// file taken by whichever thread claims it first: a warm start spends most
// of its time reading and checksumming files (on the benchmark's 667 MB
// tree one thread takes about 0.3 s of a 0.5 s start), and an update whose
// first file changed (the main program) needs every other file of the
// table checked before its frame can be left. Once both walks have stopped
// the frame's decoding begins, and the second thread goes on with the
// files between, from the front, ahead of the decoder: an update's checks
// of the files that stayed run beside the decoding instead of between its
// pieces. The decoder takes a file that nobody has begun itself, and waits
// for one the second thread is reading.
#pragma once

#include <cstddef>
#include <cstdint>

#include "format/frame_step.h"

namespace launcher {

// Existing files are read for their checksum in pieces of this size: large
// enough that a file costs few system calls, and one buffer of it per
// thread is all the memory a check takes.
constexpr std::size_t kExistingPieceBytes = 1 << 20;

// The check's calls for the record cursor, its files under `directory`
// (which must stay as it is until endReuseCheck). A first record whose
// target path would not fit `childPathUnits` counts as having no file, so
// that its frame is decoded and the extraction loop meets that record.
format::ExistingFiles beginReuseCheck(const wchar_t* directory, std::size_t childPathUnits);

// Ends the second thread, if one runs (it stops within one piece of its
// file). Nothing reads the extraction directory for the check afterwards.
void endReuseCheck();

// The CRC-32 of the file at `path` (0 folded to 1), read through `piece`
// (kExistingPieceBytes bytes) with read, write and delete sharing. False
// when it is missing, can't be opened, is not `expectedSize` bytes long, a
// read fails or comes back short, or `*stop` (when given) is no longer 0:
// such a file matches no record. `*folderMissing` (when given) tells
// whether the open failed because a folder on the path is missing.
bool checksumExistingFileWith(const wchar_t* path, std::uint64_t expectedSize, unsigned char* piece,
                              const volatile long* stop, std::uint32_t* checksum, bool* folderMissing);

// The same on the main thread, through the check's own buffer.
bool checksumExistingFile(const wchar_t* path, std::uint64_t expectedSize, std::uint32_t* checksum);

}  // namespace launcher
