// ormix-bench-dump LAUNCHER FILE: writes the decoded archive of the
// launcher's attached data to FILE, so that the zstd tool can be timed on
// the very bytes the packer compressed. Records are read through the
// format's record cursor up to the end record (whatever follows the last
// frame, such as the trailer, is no zstd data) and written back with the
// format's own encoders, byte for byte.
// Prints "records=N content=B archive=B attached=B window_log=W", W being
// the first data frame's window (what the zstd tool must be given to
// compress with the packer's settings).
#define ZSTD_STATIC_LINKING_ONLY  // ZSTD_getFrameHeader; the library is linked statically
#include <windows.h>

#include <cstdio>
#include <string>

#include "bench/limits/bare_reader.h"
#include "bench/limits/frames.h"
#include "format/attached_format.h"
#include "format/record_cursor.h"

namespace {
// Decoded contents go from the cursor to the file through this buffer.
constexpr std::size_t kPieceBytes = format::kOutputBytes;
unsigned char gPiece[kPieceBytes];

bool writeAll(HANDLE out, const void* bytes, std::size_t count) {
  DWORD written = 0;
  return WriteFile(out, bytes, static_cast<DWORD>(count), &written, nullptr) && written == count;
}

// Every record and the end record, written back to `out`; false on a
// decoding or writing failure.
bool dumpRecords(format::RecordCursor& cursor, HANDLE out, std::uint64_t* records, std::uint64_t* contentBytes,
                 std::uint64_t* archiveBytes) {
  for (;;) {
    const format::Outcome next = format::cursorNext(cursor);
    std::string header;
    if (next.code == format::kEnd) {
      format::appendEndRecord(header);
      *archiveBytes += header.size();
      return writeAll(out, header.data(), header.size());
    }
    if (next.code != format::kRecord) {
      std::fprintf(stderr, "decoding failed\n");
      return false;
    }
    format::appendRecordHeader(header, std::u16string(cursor.name, cursor.nameUnits), cursor.size,
                               cursor.storedChecksum);
    if (!writeAll(out, header.data(), header.size())) return false;
    *archiveBytes += header.size() + cursor.size;
    *contentBytes += cursor.size;
    *records += 1;
    while (cursor.contentLeft > 0) {
      const std::size_t n =
          cursor.contentLeft < kPieceBytes ? static_cast<std::size_t>(cursor.contentLeft) : kPieceBytes;
      if (format::cursorRead(cursor, gPiece, n).code != format::kOk) {
        std::fprintf(stderr, "decoding failed\n");
        return false;
      }
      if (!writeAll(out, gPiece, n)) return false;
    }
  }
}
}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: ormix-bench-dump LAUNCHER FILE\n");
    return 64;
  }
  std::uint64_t attachedBytes = 0, archiveBytes = 0, contentBytes = 0, records = 0;
  const unsigned char* attached = limits::loadAttachedData(argv[1], &attachedBytes);
  if (attached == nullptr) return 1;
  const unsigned char* span = attached + format::kHeaderBytes;
  const std::uint64_t spanBytes = attachedBytes - format::kHeaderBytes;
  // The first data frame: an archive cut into groups starts with a record
  // table, a skippable frame.
  std::uint64_t first = 0;
  for (const limits::Frame& f : limits::listFrames(span, spanBytes)) {
    first = f.offset;
    if (!f.skippable) break;
  }
  ZSTD_frameHeader frame;
  if (ZSTD_getFrameHeader(&frame, span + first, static_cast<std::size_t>(spanBytes - first)) != 0) {
    std::fprintf(stderr, "no zstd frame header at the start of the attached data\n");
    return 1;
  }
  int windowLog = 0;
  while ((1ull << windowLog) < frame.windowSize) ++windowLog;
  format::RecordCursor cursor;
  if (format::cursorOpen(cursor, attached, attachedBytes).code != format::kOk) return 1;
  HANDLE out = CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (out == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "cannot create %ls (error %lu)\n", argv[2], GetLastError());
    return 1;
  }
  const bool dumped = dumpRecords(cursor, out, &records, &contentBytes, &archiveBytes);
  CloseHandle(out);
  format::cursorClose(cursor);
  if (!dumped) return 1;
  std::printf("records=%llu content=%llu archive=%llu attached=%llu window_log=%d\n",
              static_cast<unsigned long long>(records), static_cast<unsigned long long>(contentBytes),
              static_cast<unsigned long long>(archiveBytes), static_cast<unsigned long long>(attachedBytes), windowLog);
  return 0;
}
