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

launcher::FailureViewer gViewer;  // set once by the main thread before anything can fail
void* gViewerContext;
wchar_t gFailureText[launcher::kFailureTextUnits];  // the one failure, on its thread

bool leadsNowhere(DWORD which) {
  HANDLE handle = GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return true;
  SetLastError(NO_ERROR);
  return GetFileType(handle) == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR;
}

bool viewerWanted() { return gViewer != nullptr && leadsNowhere(STD_OUTPUT_HANDLE) && leadsNowhere(STD_ERROR_HANDLE); }

// Appends, cutting at the capacity (a shown message may end early; a
// printed one never does).
void appendNarrow(const char* text) {
  std::size_t used = 0;
  while (gFailureText[used] != 0) ++used;
  const int room = static_cast<int>(launcher::kFailureTextUnits - 1 - used);
  const int got = MultiByteToWideChar(CP_ACP, 0, text, -1, gFailureText + used, room);
  gFailureText[got > 0 ? used + static_cast<std::size_t>(got) - 1 : used] = 0;
}

void appendWide(const wchar_t* text) {
  std::size_t used = 0;
  while (gFailureText[used] != 0) ++used;
  while (*text != 0 && used + 1 < launcher::kFailureTextUnits) gFailureText[used++] = *text++;
  gFailureText[used] = 0;
}

// The system's texts end with a line end, which a box shows as an empty line.
void trimLineEnds() {
  std::size_t used = 0;
  while (gFailureText[used] != 0) ++used;
  while (used != 0 && (gFailureText[used - 1] == L'\r' || gFailureText[used - 1] == L'\n')) gFailureText[--used] = 0;
}

// `sentence` (null: none) goes below the message after an empty line.
void showFailureText(const wchar_t* sentence) {
  trimLineEnds();
  if (sentence != nullptr) {
    appendWide(L"\r\n\r\n");
    appendWide(sentence);
  }
  std::fflush(stdout);
  std::fflush(stderr);
  gViewer(gViewerContext, gFailureText);
}
}  // namespace

namespace launcher {

namespace {
void (*gPrelude)(void* context) = nullptr;
void* gPreludeContext = nullptr;

void runPrelude() {
  if (gPrelude != nullptr) gPrelude(gPreludeContext);
}
}  // namespace

void setFatalPrelude(void (*prelude)(void* context), void* context) {
  gPrelude = prelude;
  gPreludeContext = context;
}

void fatalError(const char* message, Failure failure) {
  runPrelude();
  std::puts(message);
  if (viewerWanted()) {
    appendNarrow(message);
    showFailureText(plainSentence(failure, 0, false));
  }
  std::exit(2);
}

void fatalErrorCode(const char* message, std::uint32_t code, Failure failure) {
  runPrelude();
  char* text = nullptr;  // prints as "(null)" when the system has no text
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr,
                 code, kMessageLanguage, reinterpret_cast<char*>(&text), 0, nullptr);
  std::fprintf(stderr, "%s ([Error %ld] %s)\n", message, static_cast<long>(static_cast<std::int32_t>(code)),
               text != nullptr ? text : "(null)");
  if (viewerWanted()) {
    char number[32];
    std::snprintf(number, sizeof number, " ([Error %ld] ", static_cast<long>(static_cast<std::int32_t>(code)));
    appendNarrow(message);
    appendNarrow(number);
    appendNarrow(text != nullptr ? text : "(null)");
    trimLineEnds();
    appendNarrow(")");
    showFailureText(plainSentence(failure, code, false));
  }
  std::exit(2);
}

void fatalOpenFailed(const wchar_t* path, std::uint32_t code) {
  runPrelude();
  std::fprintf(stderr, "Error, failed to open '%ls' for writing.\n", path);
  if (viewerWanted()) {
    appendNarrow("Error, failed to open '");
    appendWide(path);
    appendNarrow("' for writing.");
    const DWORD attributes = GetFileAttributesW(path);
    const bool isFolder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    showFailureText(plainSentence(Failure::kOpenForWriting, code, isFolder));
  }
  std::exit(2);
}

void fatalUnsafeFolder(const wchar_t* path, const char* why) {
  std::fprintf(stderr,
               "Error, the folder '%ls' is unsafe for an elevated start: %s. Remove it, so that the next start "
               "makes it anew for administrators only, or start the application from a folder only "
               "administrators can change.\n",
               path, why);
  // The message says what to do itself.
  if (viewerWanted()) {
    appendNarrow("Error, the folder '");
    appendWide(path);
    appendNarrow("' is unsafe for an elevated start: ");
    appendNarrow(why);
    appendNarrow(
        ". Remove it, so that the next start makes it anew for administrators only, or start the "
        "application from a folder only administrators can change.");
    showFailureText(nullptr);
  }
  std::exit(2);
}

namespace {
// Room for "1023.9 GB" and more: a 64-bit count of KB with a unit.
constexpr std::size_t kSizeTextBytes = 32;

// `bytes` in KB below 1 MB, in MB with one decimal below 1 GB, else in GB
// with one decimal; rounded up or down in the last digit shown.
void sizeText(char* out, std::uint64_t bytes, bool up) {
  constexpr std::uint64_t kKb = 1024, kMb = kKb * 1024, kGb = kMb * 1024;
  if (bytes < kMb) {
    const std::uint64_t kb = bytes / kKb + (up && bytes % kKb != 0 ? 1 : 0);
    std::snprintf(out, kSizeTextBytes, "%llu KB", static_cast<unsigned long long>(kb));
    return;
  }
  const std::uint64_t unit = bytes < kGb ? kMb : kGb;
  const std::uint64_t rest = bytes % unit * 10;  // below 2^34: no overflow
  const std::uint64_t tenths = bytes / unit * 10 + rest / unit + (up && rest % unit != 0 ? 1 : 0);
  std::snprintf(out, kSizeTextBytes, "%llu.%llu %s", static_cast<unsigned long long>(tenths / 10),
                static_cast<unsigned long long>(tenths % 10), unit == kMb ? "MB" : "GB");
}
}  // namespace

void fatalNoRoom(const wchar_t* path, std::uint64_t needed, std::uint64_t free) {
  runPrelude();
  char neededText[kSizeTextBytes];
  char freeText[kSizeTextBytes];
  sizeText(neededText, needed, true);
  sizeText(freeText, free, false);
  std::fprintf(stderr, "Error, not enough disk space to unpack to '%ls': %s needed, %s free.\n", path, neededText,
               freeText);
  if (viewerWanted()) {
    appendNarrow("Error, not enough disk space to unpack to '");
    appendWide(path);
    appendNarrow("': ");
    appendNarrow(neededText);
    appendNarrow(" needed, ");
    appendNarrow(freeText);
    appendNarrow(" free.");
    showFailureText(plainSentence(Failure::kNoRoom, 0, false));
  }
  std::exit(2);
}

void fatalSpecFailed(const wchar_t* text) {
  runPrelude();
  std::fprintf(stderr, "Error, couldn't runtime expand spec '%ls'.\n", text);
  // The abort flushes nothing: without this the message would be lost
  // whenever standard error is a file or a pipe.
  std::fflush(stderr);
  if (viewerWanted()) {
    appendNarrow("Error, couldn't runtime expand spec '");
    appendWide(text);
    appendNarrow("'.");
    showFailureText(nullptr);
  }
  silentAbort();
}

void silentAbort() {
  runPrelude();
  if (IsProcessorFeaturePresent(PF_FASTFAIL_AVAILABLE)) {
    // The system's fail-fast, which ends the process at once with
    // STATUS_STACK_BUFFER_OVERRUN (0xC0000409): the one instruction of the
    // launcher that differs by machine.
#if defined(__x86_64__)
    // int 0x29 with the code in ecx.
    __asm__ volatile("int $0x29" : : "c"(kFastFailFatalAppExit) : "memory");
#elif defined(__aarch64__)
    // brk #0xf003 with the code in x0.
    register unsigned long long code __asm__("x0") = kFastFailFatalAppExit;
    __asm__ volatile("brk #0xf003" : : "r"(code) : "memory");
#else
#error "the fail-fast instruction of this machine is not known"
#endif
  }
  // No fail-fast: end as the run time's abort does, without flushing streams
  // or running exit-time handlers.
  TerminateProcess(GetCurrentProcess(), kAbortStatus);
  for (;;) {}
}

void setFailureViewer(FailureViewer viewer, void* context) {
  gViewer = viewer;
  gViewerContext = context;
}

std::uint32_t lastError() { return GetLastError(); }

}  // namespace launcher
