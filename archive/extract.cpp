// Extraction loop and reuse check (see extract.h).
#include "archive/extract.h"

#include <windows.h>

#include "archive/archive_reader.h"
#include "archive/check_ahead.h"
#include "archive/directories.h"
#include "archive/target_files.h"
#include "base/bounded_text.h"
#include "base/extraction_progress.h"
#include "base/fatal.h"
#include "format/attached_format.h"

namespace launcher {

namespace {
// Main thread only, reused for every record.
wchar_t gTargetPath[kPathUnits];             // directory + "\" + name
unsigned char gChunk[format::kChunkBytes];   // one piece of contents

unsigned char gExistingPiece[kExistingPieceBytes];  // the reuse check's, main thread

// What the checksum function of the frame step needs to build target paths:
// the extraction directory, and the first record's target path when the
// step checked it (it becomes the child's path when that record's frame is
// stepped over and the record is never read). One extraction at a time.
const wchar_t* gDirectory;
wchar_t gFirstTargetPath[kPathUnits];
bool gFirstTargetChecked;

bool tryBuildTargetPath(const wchar_t* directory, const char16_t* name, std::size_t nameUnits) {
  return tryBuildPath(gTargetPath, directory, name, nameUnits);
}

// The checksum of the existing file for a record of a record table. A path
// that would not fit, or a first record whose path would not fit the
// child's, counts as no file: the frame is then decoded, and the extraction
// loop meets that record and ends the launcher as it always has.
bool checksumForStep(void*, std::uint64_t record, const char16_t* name, std::size_t nameUnits,
                     std::uint32_t* checksum) {
  if (!tryBuildTargetPath(gDirectory, name, nameUnits)) return false;
  if (record == 0) {
    if (wideLength(gTargetPath) >= kChildPathUnits) return false;
    copyWide(gFirstTargetPath, kPathUnits, gTargetPath);
    gFirstTargetChecked = true;
  }
  bool readable = false;
  if (checkedAhead(record, &readable, checksum)) return readable;
  return checksumExistingFile(gTargetPath, checksum);
}

void beginTableForStep(void*, const format::RecordTable& table, std::uint64_t firstRecord) {
  beginCheckAhead(gDirectory, table, firstRecord);
}

void endTableForStep(void*) { endCheckAhead(); }

}  // namespace

bool tryBuildPath(wchar_t* out, const wchar_t* directory, const char16_t* name, std::size_t nameUnits) {
  const std::size_t used = wideLength(directory);
  if (used + 1 + nameUnits + 1 > kPathUnits) return false;
  copyWide(out, kPathUnits, directory);
  out[used] = L'\\';
  for (std::size_t i = 0; i < nameUnits; ++i) out[used + 1 + i] = static_cast<wchar_t>(name[i]);
  out[used + 1 + nameUnits] = 0;
  return true;
}

bool checksumExistingFileWith(const wchar_t* path, unsigned char* piece, const volatile long* stop,
                              std::uint32_t* checksum) {
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size;
  bool readable = GetFileSizeEx(file, &size) != 0;
  std::uint64_t left = readable ? static_cast<std::uint64_t>(size.QuadPart) : 0;
  std::uint32_t crc = 0;
  // The file may shrink while it is read (it is shared for writing and
  // deleting): a read that comes back short makes it unreadable.
  while (readable && left != 0) {
    const DWORD want = left < kExistingPieceBytes ? static_cast<DWORD>(left) : static_cast<DWORD>(kExistingPieceBytes);
    DWORD got = 0;
    readable = (stop == nullptr || *stop == 0) && ReadFile(file, piece, want, &got, nullptr) && got == want;
    if (readable) crc = format::crc32Update(crc, piece, got);
    left -= want;
  }
  CloseHandle(file);
  if (readable) *checksum = format::storedChecksum(crc);
  return readable;
}

bool checksumExistingFile(const wchar_t* path, std::uint32_t* checksum) {
  return checksumExistingFileWith(path, gExistingPiece, nullptr, checksum);
}

void extractArchive(const wchar_t* directory, wchar_t* childPath) {
  gDirectory = directory;
  gFirstTargetChecked = false;
  stepOverFramesInPlace(format::ExistingFiles{nullptr, checksumForStep, beginTableForStep, endTableForStep});
  for (;;) {
    const format::RecordCursor* record = nextRecord();
    // The first record's frame may have been stepped over: then its path,
    // as the step checked it, is the child's.
    const bool firstStepped = record == nullptr || record->records > 1;
    if (childPath[0] == 0 && firstStepped && gFirstTargetChecked) {
      copyWide(childPath, kChildPathUnits, gFirstTargetPath);
    }
    if (record == nullptr) return;
    // The first record of a frame that is decoded despite its table: the table tells the frame's size.
    if (record->memo.active && record->memo.next == 1 && record->memo.firstRecord + 1 == record->records) {
      progressPlanned(record->memo.table.archiveBytes);
    }

    if (!tryBuildTargetPath(directory, record->name, record->nameUnits)) silentAbort();
    if (childPath[0] == 0) copyWide(childPath, kChildPathUnits, gTargetPath);

    HANDLE output = INVALID_HANDLE_VALUE;
    if (!existingFileMatches()) {
      ensureParentDirectories(gTargetPath);
      output = openTargetFile(gTargetPath);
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
        progressWritten(chunk);
      } else {
        progressPassed(chunk);
      }
      remaining -= chunk;
    }
    if (output != INVALID_HANDLE_VALUE) CloseHandle(output);
  }
}

}  // namespace launcher
