// Whether the files a start is about to write fit on the extraction
// directory's volume, asked once, just before the start's first file is
// written: the record tables tell the size of every file still ahead
// (format/table_walk.h), the system the free space (GetDiskFreeSpaceExW).
// A start that can't fit ends before it writes anything, with one message
// that names the folder, the space needed and the space free, instead of
// filling the disk with hundreds of partial files and failing on one of
// them at every later start.
//
// What a start needs is counted by what the file system allocates: each
// file's size rounded up to the volume's cluster. A file already there takes
// its own room back when it is rewritten, so only what a file grows by
// counts; a file in place has its record's size and counts nothing, so its
// checksum is not needed. Records that no table lists (an archive packed
// without groups, the frames after one without a table) are not known
// ahead and count nothing: what can't be foreseen still ends on the write
// failure's message.
#pragma once

#include <cstdint>

#include "base/bounded_text.h"
#include "format/record_cursor.h"

namespace launcher {

// The count of one start, asked once on the main thread (in the
// extraction, in static storage). Its fields are room_check.cpp's.
struct RoomCount {
  const wchar_t* directory;
  bool directoryExists;        // else no file of the start is there yet
  std::uint64_t clusterBytes;  // 1 when the system can't say
  bool withExisting;           // count what each file grows by, not its size
  std::uint64_t bytes;
  wchar_t path[kPathUnits];
  wchar_t folder[kPathUnits];
  wchar_t root[kPathUnits];
  char16_t name[format::kNameUnits];
};

// `record` is the first record this start writes (its file is not in place);
// `directory` the extraction directory. Returns when the files fit, or when
// the system can't say how much room there is.
void ensureRoomToWrite(RoomCount* room, const wchar_t* directory, const format::RecordCursor& record);

}  // namespace launcher
