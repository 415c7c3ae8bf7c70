// The free-space check before a start's first write (see room_check.h).
#include "archive/writing/room_check.h"

#include <windows.h>

#include "archive/writing/target_path.h"
#include "base/bounded_text.h"
#include "base/fatal.h"
#include "format/table_walk.h"

namespace launcher {

namespace {

std::uint64_t allocated(const RoomCount* room, std::uint64_t size) {
  const std::uint64_t c = room->clusterBytes;
  return size / c * c + (size % c != 0 ? c : 0);
}

// The size of the file the start would write for `name`, 0 when there is none.
std::uint64_t existingSize(RoomCount* room, const char16_t* name, std::size_t units) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!tryBuildPath(room->path, room->directory, name, units) ||
      !GetFileAttributesExW(room->path, GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return 0;
  }
  return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

bool count(void* context, const char16_t* name, std::size_t units, std::uint64_t size, std::uint32_t) {
  RoomCount* const room = static_cast<RoomCount*>(context);
  std::uint64_t need = allocated(room, size);
  if (room->withExisting) {
    const std::uint64_t there = allocated(room, existingSize(room, name, units));
    need = need > there ? need - there : 0;
  }
  room->bytes += need;
  return true;
}

// Every file from `record` on that the tables tell of.
std::uint64_t countFrom(RoomCount* room, const format::RecordCursor& record) {
  room->bytes = 0;
  std::size_t units = 0;
  const char16_t* name = format::cursorName(record, &units);
  count(room, name, units, format::cursorSize(record), format::cursorStoredChecksum(record));
  const format::FrameTable& frameTable = record.frameTable;
  if (!frameTable.active) return room->bytes;  // where the frame ends is not known
  format::visitEntriesFrom(frameTable.table, frameTable.nextOffset, room->name, count, room);
  const unsigned char* input = static_cast<const unsigned char*>(record.stream.in.src);
  const std::uint64_t inputBytes = record.stream.in.size;
  if (frameTable.frameEnd < inputBytes) {
    format::visitLaterTables(input + frameTable.frameEnd, inputBytes - frameTable.frameEnd, room->name, count, room);
  }
  return room->bytes;
}

// The nearest folder of `directory` (itself or one above it) that exists,
// into room->folder: a first start's directory is not there yet. False
// when none is.
bool nearestFolder(RoomCount* room, const wchar_t* directory) {
  wchar_t* folder = room->folder;
  copyWide(folder, kPathUnits, directory);
  std::size_t units = wideLength(folder);
  for (;;) {
    const DWORD attributes = GetFileAttributesW(folder);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return true;
    std::size_t cut = units;
    while (cut > 0 && folder[cut - 1] != L'\\') --cut;
    if (cut == 0) return false;
    // The folder above, without its last backslash unless it is a drive's
    // root ("C:\\").
    const std::size_t end = cut >= 2 && folder[cut - 2] == L':' ? cut : cut - 1;
    if (end == 0 || end >= units) return false;
    folder[end] = 0;
    units = end;
  }
}

std::uint64_t clusterBytesOf(RoomCount* room, const wchar_t* folder) {
  DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, clusters = 0;
  if (!GetVolumePathNameW(folder, room->root, kPathUnits) ||
      !GetDiskFreeSpaceW(room->root, &sectorsPerCluster, &bytesPerSector, &freeClusters, &clusters)) {
    return 1;
  }
  const std::uint64_t bytes = static_cast<std::uint64_t>(sectorsPerCluster) * bytesPerSector;
  return bytes != 0 ? bytes : 1;
}
}  // namespace

void ensureRoomToWrite(RoomCount* room, const wchar_t* directory, const format::RecordCursor& record) {
  if (!nearestFolder(room, directory)) return;
  ULARGE_INTEGER available, total, free;
  // What this user may take (quotas included), not what the volume has.
  if (!GetDiskFreeSpaceExW(room->folder, &available, &total, &free)) return;
  room->directory = directory;
  room->clusterBytes = clusterBytesOf(room, room->folder);
  room->directoryExists = GetFileAttributesW(directory) != INVALID_FILE_ATTRIBUTES;
  room->withExisting = false;
  std::uint64_t needed = countFrom(room, record);
  if (needed <= available.QuadPart) return;
  // Only when the sizes alone don't fit: a start over an earlier tree
  // rewrites files that already take most of their room.
  if (room->directoryExists) {
    room->withExisting = true;
    needed = countFrom(room, record);
    if (needed <= available.QuadPart) return;
  }
  fatalNoRoom(directory, needed, available.QuadPart);
}

}  // namespace launcher
