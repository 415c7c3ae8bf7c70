// Extraction loop and reuse check (see extract.h).
#include "archive/extract.h"

#include <windows.h>

#include "archive/archive_reader.h"
#include "archive/directories.h"
#include "archive/page_release.h"
#include "base/bounded_text.h"
#include "base/fatal.h"
#include "format/attached_format.h"

namespace launcher {

namespace {
// Main thread only, reused for every record.
wchar_t gTargetPath[kPathUnits];             // directory + "\" + name
unsigned char gChunk[format::kChunkBytes];   // one piece of contents

// An existing file's view is checksummed this much at a time, and the
// slices behind the release lag are handed back to the system: a large
// file then costs the working set the lag and a slice, not its size, and
// the view has fewer pages left to tear down when it is unmapped.
constexpr std::uint64_t kChecksumSliceBytes = 512 << 10;

// The checksum of a whole view, slice by slice, by the rule of
// format::checksumOf.
std::uint32_t checksumView(const unsigned char* view, std::uint64_t size) {
  std::uint32_t crc = 0;
  const unsigned char* unreleased = view;
  for (std::uint64_t at = 0; at < size; at += kChecksumSliceBytes) {
    const std::uint64_t slice = size - at < kChecksumSliceBytes ? size - at : kChecksumSliceBytes;
    crc = format::crc32Update(crc, view + at, slice);
    unreleased = releaseBehind(unreleased, view + at + slice);
  }
  return format::storedChecksum(crc);
}

void buildTargetPath(const wchar_t* directory, const format::RecordCursor& record) {
  copyWide(gTargetPath, kPathUnits, directory);
  appendWideChar(gTargetPath, kPathUnits, L'\\');
  const std::size_t used = wideLength(gTargetPath);
  if (used + record.nameUnits + 1 > kPathUnits) silentAbort();
  for (std::size_t i = 0; i < record.nameUnits; ++i) {
    gTargetPath[used + i] = static_cast<wchar_t>(record.name[i]);
  }
  gTargetPath[used + record.nameUnits] = 0;
}

}  // namespace

std::uint32_t checksumExistingFile(const wchar_t* path) {
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file, &size)) {
    CloseHandle(file);
    return 0;
  }
  HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  if (mapping == nullptr) {  // also an empty file, which can't be mapped
    CloseHandle(file);
    return 0;
  }
  const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
  if (view == nullptr) {
    CloseHandle(mapping);
    CloseHandle(file);
    return 0;
  }
  const std::uint32_t crc =
      checksumView(static_cast<const unsigned char*>(view), static_cast<std::uint64_t>(size.QuadPart));
  UnmapViewOfFile(view);
  CloseHandle(mapping);
  CloseHandle(file);
  return crc;
}

void extractArchive(const wchar_t* directory, wchar_t* childPath) {
  for (;;) {
    const format::RecordCursor* record = nextRecord();
    if (record == nullptr) return;

    buildTargetPath(directory, *record);
    if (childPath[0] == 0) copyWide(childPath, kChildPathUnits, gTargetPath);

    HANDLE output = INVALID_HANDLE_VALUE;
    if (checksumExistingFile(gTargetPath) != record->storedChecksum) {
      ensureParentDirectories(gTargetPath);
      output = CreateFileW(gTargetPath, GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS, 0,
                           nullptr);
      if (output == INVALID_HANDLE_VALUE) fatalOpenFailed(gTargetPath);
    }

    // A file that stays still has its contents read, in the same pieces,
    // so that the next record starts where it should.
    std::uint64_t remaining = record->size;
    while (remaining != 0) {
      const DWORD chunk = remaining <= format::kChunkBytes ? static_cast<DWORD>(remaining)
                                                           : static_cast<DWORD>(format::kChunkBytes);
      readContents(gChunk, chunk);
      if (output != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        if (!WriteFile(output, gChunk, chunk, &written, nullptr)) {
          fatalErrorCode("Error, couldn't unpack file to target path.", lastError());
        }
      }
      remaining -= chunk;
    }
    if (output != INVALID_HANDLE_VALUE) CloseHandle(output);
  }
}

}  // namespace launcher
