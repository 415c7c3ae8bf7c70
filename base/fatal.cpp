// Fatal reporters (see fatal.h).
#include "base/fatal.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

#ifndef PF_FASTFAIL_AVAILABLE
#define PF_FASTFAIL_AVAILABLE 23
#endif

namespace {
constexpr DWORD kFastFailFatalAppExit = 7;  // FAST_FAIL_FATAL_APP_EXIT
constexpr UINT kAbortStatus = 3;            // the C run time's abnormal termination
constexpr DWORD kMessageLanguage = 1033;    // English (United States)
}  // namespace

namespace launcher {

namespace {
void (*gPrelude)() = nullptr;

void runPrelude() {
  if (gPrelude != nullptr) gPrelude();
}
}  // namespace

void setFatalPrelude(void (*prelude)()) { gPrelude = prelude; }

void fatalError(const char* message) {
  runPrelude();
  std::puts(message);
  std::exit(2);
}

void fatalErrorCode(const char* message, std::uint32_t code) {
  runPrelude();
  char* text = nullptr;  // prints as "(null)" when the system has no text
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS |
                     FORMAT_MESSAGE_ALLOCATE_BUFFER,
                 nullptr, code, kMessageLanguage, reinterpret_cast<char*>(&text), 0, nullptr);
  std::fprintf(stderr, "%s ([Error %ld] %s)\n", message, static_cast<long>(static_cast<std::int32_t>(code)),
               text != nullptr ? text : "(null)");
  std::exit(2);
}

void fatalOpenFailed(const wchar_t* path) {
  runPrelude();
  std::fprintf(stderr, "Error, failed to open '%ls' for writing.\n", path);
  std::exit(2);
}

void fatalSpecFailed(const wchar_t* text) {
  runPrelude();
  std::fprintf(stderr, "Error, couldn't runtime expand spec '%ls'.\n", text);
  // The abort flushes nothing: without this the message would be lost
  // whenever standard error is a file or a pipe.
  std::fflush(stderr);
  silentAbort();
}

void silentAbort() {
  runPrelude();
  if (IsProcessorFeaturePresent(PF_FASTFAIL_AVAILABLE)) {
    // int 0x29 with the code in ecx: the system's fail-fast, which ends the
    // process at once with STATUS_STACK_BUFFER_OVERRUN (0xC0000409).
    __asm__ volatile("int $0x29" : : "c"(kFastFailFatalAppExit) : "memory");
  }
  // No fail-fast: end as the run time's abort does, without flushing streams
  // or running exit-time handlers.
  TerminateProcess(GetCurrentProcess(), kAbortStatus);
  for (;;) {
  }
}

std::uint32_t lastError() { return GetLastError(); }

}  // namespace launcher
