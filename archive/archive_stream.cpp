// The process-wide archive stream (see archive_stream.h).
#include "archive/archive_stream.h"

#include "archive/page_release.h"
#include "driver/fatal.h"

namespace {
// Consumed compressed input is handed back once this much has piled up
// behind the release lag: the launcher's memory stays within the decoding
// window plus the lag and this step, at one pair of system calls per step.
constexpr std::uint64_t kReleaseStepBytes = 256 << 10;

// Main thread only, from openArchiveStream to closeArchiveStream.
fmt::ArchiveStream gStream;
// The first compressed byte whose page is still in the working set.
const unsigned char* gUnreleased;
}  // namespace

void openArchiveStream(const void* span, std::uint64_t spanBytes) {
  if (fmt::streamOpen(gStream, span, spanBytes) != fmt::kStreamOpened) {
    fatalError("Error, couldn't allocate memory.");
  }
  gUnreleased = static_cast<const unsigned char*>(span);
}

void readArchiveStream(void* dest, std::uint64_t count) {
  if (!fmt::streamRead(gStream, dest, count)) fatalError("Error, couldn't decode attached data.");
  const unsigned char* consumed = static_cast<const unsigned char*>(gStream.in.src) + gStream.in.pos;
  if (static_cast<std::uint64_t>(consumed - gUnreleased) >= kReleaseLagBytes + kReleaseStepBytes) {
    gUnreleased = releasePages(gUnreleased, consumed - kReleaseLagBytes);
  }
}

void closeArchiveStream() { fmt::streamClose(gStream); }

fmt::ArchiveStream& archiveStream() { return gStream; }
