// The fatal reporters: the only ways the launcher ends on failure. Each
// prints its message (or nothing) and ends the process; none returns.
//
//   fatalError       message + "\n" on stdout               exit 2
//   fatalErrorCode   "%s ([Error %ld] %s)\n" on stderr       exit 2
//   fatalOpenFailed  "Error, failed to open '%ls' for writing.\n" on stderr, exit 2
//   fatalUnsafeFolder  "Error, the folder '%ls' is unsafe for an elevated start: %s. ..." on stderr, exit 2
//   fatalNoRoom      "Error, not enough disk space to unpack to '%ls': %s needed, %s free.\n" on stderr, exit 2
//   fatalSpecFailed  "Error, couldn't runtime expand spec '%ls'.\n" on stderr, abort
//   silentAbort      nothing                                 abort
//
// When neither standard output nor standard error leads anywhere (a
// double-clicked windows-subsystem program has neither), each reporter with
// a message also hands it, as the same text without its line end, to the
// failure viewer, if one is set, before the process ends; the viewer
// returns once a person has seen it. Below the message the viewer's text
// holds, after an empty line, the plain sentence for the failure
// (plain_sentence.h), when there is one: on a window alone, never on a
// stream.
//
// "abort" is a fail-fast with code 7 (status 0xC0000409) where the system
// offers it, else status 3 with no stream flushing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/plain_sentence.h"

namespace launcher {

// A function every reporter runs first, with `context` (null: none; it may
// run twice, as one reporter calls another). The extraction's
// writer sets one so that a failure the main thread finds is reported only
// after the files before it were written: a failure of theirs comes first,
// as it would in a single-threaded extraction. Set before the threads it
// waits for start.
void setFatalPrelude(void (*prelude)(void* context), void* context);

// `failure` chooses the plain sentence a window shows below the message.
[[noreturn]] void fatalError(const char* message, Failure failure = Failure::kOther);
[[noreturn]] void fatalErrorCode(const char* message, std::uint32_t code, Failure failure = Failure::kOther);
// `code` is the system's error code of the failed open: it chooses the
// plain sentence (another program holds the file, the disk is full).
[[noreturn]] void fatalOpenFailed(const wchar_t* path, std::uint32_t code);
// `why` says what is wrong with the folder; the message goes on to say
// what to do about it.
[[noreturn]] void fatalUnsafeFolder(const wchar_t* path, const char* why);
// `needed` and `free` are bytes; the message shows them as a person reads
// them (KB, MB, GB of 1024, as the system shows sizes), the need rounded
// up and the free space down, so that the two never read alike.
[[noreturn]] void fatalNoRoom(const wchar_t* path, std::uint64_t needed, std::uint64_t free);
[[noreturn]] void fatalSpecFailed(const wchar_t* text);
[[noreturn]] void silentAbort();

// Set by the driver where a person can see a window, called with
// `context`; null: none.
using FailureViewer = void (*)(void* context, const wchar_t* message);
void setFailureViewer(FailureViewer viewer, void* context);

// The capacity of the text a viewer gets, NUL included: the longest path
// (kPathUnits) with a message around it, or a message and the system's
// text for an error code, cut at the capacity.
constexpr std::size_t kFailureTextUnits = 8192;

// The calling thread's last system error code (GetLastError), for
// fatalErrorCode after a failed system call.
std::uint32_t lastError();

}  // namespace launcher
