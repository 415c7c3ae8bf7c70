// What the protocols under stress call besides the threads and the file
// calls, for a host build: the fatal reporters as the launcher's run them
// (the prelude first, then the end of the process, here the round's
// judgement of the failure: stress_round.h), directories that are always
// there, and an extraction index that vouches for nothing.
#include <cstdlib>

#include "archive/writing/directories.h"
#include "archive/writing/extraction_index.h"
#include "base/fatal.h"
#include "tests/host/stress/stress_round.h"

namespace launcher {

namespace {
void (*gPrelude)(void* context) = nullptr;
void* gPreludeContext = nullptr;

[[noreturn]] void report(const char* message) {
  if (gPrelude != nullptr) gPrelude(gPreludeContext);
  stress::failureReported(message);
}
}  // namespace

void setFatalPrelude(void (*prelude)(void* context), void* context) {
  gPrelude = prelude;
  gPreludeContext = context;
}
void fatalError(const char* message, Failure) { report(message); }
void fatalErrorCode(const char* message, std::uint32_t, Failure) { report(message); }
void fatalOpenFailed(const wchar_t*, std::uint32_t) { report("Error, failed to open a file for writing."); }
void fatalUnsafeFolder(const wchar_t*, const char*) { report("unexpected: an unsafe folder"); }
void fatalNoRoom(const wchar_t*, std::uint64_t, std::uint64_t) { report("unexpected: no room"); }
void fatalSpecFailed(const wchar_t*) { report("unexpected: a spec failure"); }
void silentAbort() { report("unexpected: a silent abort"); }
void setFailureViewer(FailureViewer, void*) {}
std::uint32_t lastError() { return 5; }

bool ensureDirectory(DirectoryCache*, const wchar_t*) { return true; }
bool ensureDirectoryPath(DirectoryCache*, const wchar_t*) { return true; }
bool ensureParentDirectories(DirectoryCache*, const wchar_t*) { return true; }

bool indexVouches(const ExtractionIndex*, std::uint64_t, const char16_t*, std::size_t, std::uint64_t, std::uint32_t*) {
  return false;
}

}  // namespace launcher
