// The launcher's pass over the archive (see archive_reader.h).
#include "archive/reading/archive_reader.h"

#include "archive/reading/page_release.h"
#include "base/fatal.h"

namespace launcher {

namespace {
[[noreturn]] void decodeFailed() { fatalError("Error, couldn't decode attached data.", Failure::kDamaged); }

void releaseConsumedInput(ArchiveReader* r) {
  r->unreleased = releaseBehind(r->unreleased, format::cursorConsumedInput(r->cursor));
}
}  // namespace

void openArchive(ArchiveReader* r, Prefault* prefault, const unsigned char* bytes, std::uint64_t size) {
  switch (format::cursorOpen(r->cursor, bytes, size).code) {
    case format::kOk: break;
    case format::kNoMemory: fatalError("Error, couldn't allocate memory.", Failure::kNoMemory);
    default: fatalError("Error, couldn't find attached data header.", Failure::kDamaged);
  }
  r->unreleased = format::cursorConsumedInput(r->cursor);
  r->cursor.stream.windowHooks = format::StreamWindowHooks{
      prefault,
      [](void* context, unsigned char* window, std::size_t windowBytes, std::size_t offset, std::size_t bytes) {
        prefaultBeforeFirstUse(static_cast<Prefault*>(context), window, windowBytes, offset, bytes);
      },
      [](void* context, unsigned char* window) { prefaultWindowGone(static_cast<Prefault*>(context), window); }};
}

void setExistingFiles(ArchiveReader* r, const format::ExistingFiles& files) { r->cursor.existing = files; }

bool existingFileMatches(const ArchiveReader* r) { return format::cursorExistingMatches(r->cursor); }

bool nextRecord(ArchiveReader* r) {
  const format::Outcome next = format::cursorNext(r->cursor);
  if (next.code == format::kEnd) return false;
  if (next.code != format::kRecord) decodeFailed();
  releaseConsumedInput(r);
  return true;
}

std::size_t lendContents(ArchiveReader* r, std::uint64_t most, const unsigned char** bytes, std::uint64_t* position) {
  *position = format::cursorStreamPosition(r->cursor);
  std::size_t count = 0;
  if (format::cursorLend(r->cursor, most, bytes, &count).code != format::kOk) decodeFailed();
  releaseConsumedInput(r);
  return count;
}

void lendDecodedBytesTo(ArchiveReader* r, const format::StreamLender& borrower) { r->cursor.stream.lender = borrower; }

void decodeFramesSideBySide(ArchiveReader* r, FramesAhead* ahead, unsigned processors, const AheadRelease& release,
                            const AheadVerdicts& verdicts) {
  format::ArchiveStream& s = r->cursor.stream;
  s.ahead = decodeFramesAhead(ahead, static_cast<const unsigned char*>(s.in.src), s.in.size,
                              format::kHeaderBytes + s.in.size, processors, release, verdicts);
}

const unsigned char* archiveFrames(const ArchiveReader* r, std::uint64_t* bytes) {
  *bytes = r->cursor.stream.in.size;
  return static_cast<const unsigned char*>(r->cursor.stream.in.src);
}

const char16_t* firstRecordName(const ArchiveReader* r, std::size_t* units) {
  return format::cursorFirstName(r->cursor, units);
}

bool everyRecordRead(const ArchiveReader* r) {
  return r->cursor.stepped.records == 0 && r->cursor.stepped.recordsCut == 0;
}

void closeArchive(ArchiveReader* r) { format::cursorClose(r->cursor); }

}  // namespace launcher
