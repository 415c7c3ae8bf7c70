// Extraction loop and reuse check (see extract.h).
#include "archive/extract.h"

#include <windows.h>

#include "archive/archive_reader.h"
#include "archive/check_ahead.h"
#include "archive/write_pipeline.h"
#include "base/bounded_text.h"
#include "base/extraction_progress.h"
#include "base/fatal.h"
#include "format/attached_format.h"

namespace launcher {

namespace {
// The reuse check's state for one extraction: what the frame step's
// checksum function needs (it reaches it through its context pointer).
struct ReuseCheck {
  const wchar_t* directory;
  wchar_t path[kPathUnits];  // a table entry's target path
};

// Main thread only, reused for every record.
ReuseCheck gReuseCheck;
wchar_t gTargetPath[kPathUnits];  // directory + "\" + name of the record being read
unsigned char gExistingPiece[kExistingPieceBytes];  // the reuse check's, main thread

// The checksum of the existing file for a record of a record table. A path
// that would not fit, or a first record whose path would not fit the
// child's, counts as no file: the frame is then decoded, and the extraction
// loop meets that record and ends the launcher as it always has.
bool checksumForStep(void* context, std::uint64_t record, const char16_t* name, std::size_t nameUnits,
                     std::uint64_t size, std::uint32_t* checksum) {
  ReuseCheck& check = *static_cast<ReuseCheck*>(context);
  if (!tryBuildPath(check.path, check.directory, name, nameUnits)) return false;
  if (record == 0 && wideLength(check.path) >= kChildPathUnits) return false;
  bool readable = false;
  if (checkedAhead(record, &readable, checksum)) return readable;
  return checksumExistingFile(check.path, size, checksum);
}

void beginTableForStep(void* context, const format::RecordTable& table, std::uint64_t firstRecord) {
  beginCheckAhead(static_cast<ReuseCheck*>(context)->directory, table, firstRecord);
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

bool checksumExistingFileWith(const wchar_t* path, std::uint64_t expectedSize, unsigned char* piece,
                              const volatile long* stop, std::uint32_t* checksum) {
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size;
  // A file of another size never matches: it is known without reading it
  // (and an empty file left by a start cut short can't pass for contents
  // whose CRC-32 folds to the empty file's stored 1).
  bool readable = GetFileSizeEx(file, &size) != 0 && static_cast<std::uint64_t>(size.QuadPart) == expectedSize;
  std::uint64_t left = readable ? expectedSize : 0;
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

bool checksumExistingFile(const wchar_t* path, std::uint64_t expectedSize, std::uint32_t* checksum) {
  return checksumExistingFileWith(path, expectedSize, gExistingPiece, nullptr, checksum);
}

void extractArchive(const wchar_t* directory, wchar_t* childPath) {
  gReuseCheck.directory = directory;
  stepOverFramesInPlace(format::ExistingFiles{&gReuseCheck, checksumForStep, beginTableForStep, endTableForStep});
  for (;;) {
    const format::RecordCursor* record = nextRecord();
    if (record == nullptr) break;
    // The first record of a frame that is decoded despite its table: the
    // table tells the frame's size, the progress window's whole.
    if (record->memo.active && record->memo.next == 1 && record->memo.firstRecord + 1 == record->records) {
      progressPlanned(record->memo.table.archiveBytes);
    }

    if (!tryBuildPath(gTargetPath, directory, record->name, record->nameUnits)) silentAbort();
    if (record->records == 1 && childPath[0] == 0 && wideLength(gTargetPath) >= kChildPathUnits) silentAbort();

    if (existingFileMatches()) {
      // Its contents are decoded (without a copy) by the next record's
      // read, unless the frame's last file to write came before it; the
      // writer goes on meanwhile with what it was handed.
      pipelineFlush();
      progressPassed(record->size);
      continue;
    }
    pipelineBeginFile(gTargetPath, record->size, record->storedChecksum);
    std::uint64_t remaining = record->size;
    while (remaining != 0) {
      std::size_t room = 0;
      unsigned char* at = pipelineContentsSpace(&room);
      const std::size_t piece = remaining < room ? static_cast<std::size_t>(remaining) : room;
      readContents(at, piece);
      pipelineContentsFilled(piece);
      progressWritten(piece);
      remaining -= piece;
    }
  }
  pipelineFinish();

  // The child is the first record, whether it was read or its frame stepped over.
  std::size_t units = 0;
  const char16_t* first = firstRecordName(&units);
  if (first == nullptr || childPath[0] != 0) return;
  if (!tryBuildPath(gTargetPath, directory, first, units)) silentAbort();
  copyWide(childPath, kChildPathUnits, gTargetPath);
}

}  // namespace launcher
