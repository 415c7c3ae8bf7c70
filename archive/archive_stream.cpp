// The process-wide archive stream (see archive_stream.h).
#include "archive/archive_stream.h"

#include "driver/fatal.h"

namespace {
// Main thread only, from openArchiveStream to closeArchiveStream.
fmt::ArchiveStream gStream;
}  // namespace

void openArchiveStream(const void* span, std::uint64_t spanBytes) {
  if (fmt::streamOpen(gStream, span, spanBytes) != fmt::kStreamOpened) {
    fatalError("Error, couldn't allocate memory.");
  }
}

void readArchiveStream(void* dest, std::uint64_t count) {
  if (!fmt::streamRead(gStream, dest, count)) fatalError("Error, couldn't decode attached data.");
}

void closeArchiveStream() { fmt::streamClose(gStream); }

fmt::ArchiveStream& archiveStream() { return gStream; }
