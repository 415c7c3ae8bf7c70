// The fatal reporters: the only ways the launcher ends on failure. Each
// prints its message (or nothing) and ends the process; none returns.
//
//   fatalError       message + "\n" on stdout               exit 2
//   fatalErrorCode   "%s ([Error %ld] %s)\n" on stderr       exit 2
//   fatalOpenFailed  "Error, failed to open '%ls' for writing.\n" on stderr, exit 2
//   fatalSpecFailed  "Error, couldn't runtime expand spec '%ls'.\n" on stderr, abort
//   silentAbort      nothing                                 abort
//
// "abort" is a fail-fast with code 7 (status 0xC0000409) where the system
// offers it, else status 3 with no stream flushing.
#pragma once

#include <cstdint>

namespace launcher {

// A function every reporter runs first (null: none; it may run twice, as
// one reporter calls another). The extraction's
// writer sets one so that a failure the main thread finds is reported only
// after the files before it were written: a failure of theirs comes first,
// as it would in a single-threaded extraction.
void setFatalPrelude(void (*prelude)());

[[noreturn]] void fatalError(const char* message);
[[noreturn]] void fatalErrorCode(const char* message, std::uint32_t code);
[[noreturn]] void fatalOpenFailed(const wchar_t* path);
[[noreturn]] void fatalSpecFailed(const wchar_t* text);
[[noreturn]] void silentAbort();

// The calling thread's last system error code (GetLastError), for
// fatalErrorCode after a failed system call.
std::uint32_t lastError();

}  // namespace launcher
