// The launcher's pass over the archive (see archive_reader.h).
#include "archive/reading/archive_reader.h"

#include "archive/reading/page_release.h"
#include "archive/reading/window_prefault.h"
#include "base/fatal.h"
#include "base/own_process.h"

namespace launcher {

namespace {
// Main thread only, from openArchive to closeArchive.
format::RecordCursor gCursor;
// The first compressed byte whose page is still in the working set.
const unsigned char* gUnreleased;
// The window's prefault, for the cursor's stream.
Prefault gPrefault;

[[noreturn]] void decodeFailed() { fatalError("Error, couldn't decode attached data.", Failure::kDamaged); }

void releaseConsumedInput() { gUnreleased = releaseBehind(gUnreleased, format::cursorConsumedInput(gCursor)); }
}  // namespace

void openArchive(const unsigned char* bytes, std::uint64_t size) {
  switch (format::cursorOpen(gCursor, bytes, size)) {
    case format::kCursorOk:
      break;
    case format::kCursorNoMemory:
      fatalError("Error, couldn't allocate memory.", Failure::kNoMemory);
    default:
      fatalError("Error, couldn't find attached data header.", Failure::kDamaged);
  }
  gUnreleased = format::cursorConsumedInput(gCursor);
  gPrefault.threads = moreThanOneProcessor();
  gCursor.stream.windowHooks = format::StreamWindowHooks{
      &gPrefault,
      [](void* prefault, unsigned char* window, std::size_t windowBytes, std::size_t offset, std::size_t bytes) {
        prefaultBeforeFirstUse(static_cast<Prefault*>(prefault), window, windowBytes, offset, bytes);
      },
      [](void* prefault, unsigned char* window) { prefaultWindowGone(static_cast<Prefault*>(prefault), window); }};
}

void stepOverFramesInPlace(const format::ExistingFiles& files) { gCursor.existing = files; }

bool existingFileMatches() { return format::cursorExistingMatches(gCursor); }

const format::RecordCursor* nextRecord() {
  const format::CursorResult next = format::cursorNext(gCursor);
  if (next == format::kCursorEnd) return nullptr;
  if (next != format::kCursorRecord) decodeFailed();
  releaseConsumedInput();
  return &gCursor;
}

std::size_t lendContents(std::uint64_t most, const unsigned char** bytes, std::uint64_t* position) {
  *position = gCursor.stream.handed;
  std::size_t count = 0;
  if (format::cursorLend(gCursor, most, bytes, &count) != format::kCursorOk) decodeFailed();
  releaseConsumedInput();
  return count;
}

void lendDecodedBytesTo(const format::StreamLender& borrower) { gCursor.stream.lender = borrower; }

const char16_t* firstRecordName(std::size_t* units) { return format::cursorFirstName(gCursor, units); }

bool everyRecordRead() { return gCursor.stepped.records == 0 && gCursor.stepped.recordsCut == 0; }

void closeArchive() { format::cursorClose(gCursor); }

}  // namespace launcher
