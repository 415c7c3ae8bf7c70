// The fatal reporters: the only ways the launcher ends on failure. Each
// prints its message (or nothing) and ends the process; none returns.
//
//   fatalError       message + "\n" on stdout               exit 2
//   fatalErrorCode   "%s ([Error %ld] %s)\n" on stderr       exit 2
//   fatalOpenFailed  "Error, failed to open '%ls' for writing.\n" on stderr, exit 2
//   fatalUnsafeFolder  "Error, the folder '%ls' is unsafe for an elevated start: %s. ..." on stderr, exit 2
//   fatalSpecFailed  "Error, couldn't runtime expand spec '%ls'.\n" on stderr, abort
//   silentAbort      nothing                                 abort
//
// "abort" is a fail-fast with code 7 (status 0xC0000409) where the system
// offers it, else status 3 with no stream flushing.
#pragma once

#include <cstdint>

namespace launcher {

[[noreturn]] void fatalError(const char* message);
[[noreturn]] void fatalErrorCode(const char* message, std::uint32_t code);
[[noreturn]] void fatalOpenFailed(const wchar_t* path);
// `why` says what is wrong with the folder; the message goes on to say
// what to do about it.
[[noreturn]] void fatalUnsafeFolder(const wchar_t* path, const char* why);
[[noreturn]] void fatalSpecFailed(const wchar_t* text);
[[noreturn]] void silentAbort();

// The calling thread's last system error code (GetLastError), for
// fatalErrorCode after a failed system call.
std::uint32_t lastError();

}  // namespace launcher
