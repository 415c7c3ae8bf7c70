// Progress of long work on standard error: files and bytes done, the rate
// and the time left. On a console one line is redrawn in place; elsewhere
// (only when asked for) a plain line is written now and then, so a build
// log gets a few lines rather than thousands.
//
// One process-wide display, written and read by the main thread only. While
// it is off (the default) every call is a cheap no-op, so library code can
// report progress without knowing whether anyone watches.
#pragma once

#include <cstdint>
#include <string>

namespace pack {

enum class ProgressMode {
  kAuto,  // shown when standard error is a console
  kOn,    // --progress: shown wherever standard error goes
  kOff,   // --quiet
};

// Chosen once by the command line; kOff until then, so that programs using
// the library (the tests) print nothing.
void setProgressMode(ProgressMode mode);

// Starts a display of `verb` over `totalBytes` bytes (the measure of the
// time left) and `totalFiles` files (0: unknown).
void progressBegin(const char* verb, std::uint64_t totalBytes, std::uint64_t totalFiles);
// Sets what is done so far; redraws at most a few times a second.
void progressUpdate(std::uint64_t doneBytes, std::uint64_t doneFiles);
// Clears the console line (or writes a final plain line) and stops.
void progressEnd();

// Human units for sizes and durations, also used in summaries.
std::string formatBytes(std::uint64_t bytes);

}  // namespace pack
