// The process-wide archive stream (see archive_stream.h).
#include "archive/archive_stream.h"

#include "archive/page_release.h"
#include "driver/fatal.h"

namespace {
// Main thread only, from openArchiveStream to closeArchiveStream.
format::ArchiveStream gStream;
// The first compressed byte whose page is still in the working set:
// consumed input is handed back behind the decoder (page_release.h).
const unsigned char* gUnreleased;
}  // namespace

void openArchiveStream(const void* span, std::uint64_t spanBytes) {
  if (format::streamOpen(gStream, span, spanBytes) != format::kStreamOpened) {
    fatalError("Error, couldn't allocate memory.");
  }
  gUnreleased = static_cast<const unsigned char*>(span);
}

void readArchiveStream(void* dest, std::uint64_t count) {
  if (!format::streamRead(gStream, dest, count)) fatalError("Error, couldn't decode attached data.");
  const unsigned char* consumed = static_cast<const unsigned char*>(gStream.in.src) + gStream.in.pos;
  gUnreleased = releaseBehind(gUnreleased, consumed);
}

void closeArchiveStream() { format::streamClose(gStream); }

format::ArchiveStream& archiveStream() { return gStream; }
