// Child command line (see command_line.h).
#include "driver/command_line.h"

#include <windows.h>

#include <cwchar>

#include "base/bounded_text.h"
#include "base/fatal.h"
#include "base/own_process.h"
#include "paths/shell_calls.h"

namespace launcher {

namespace {
// Main thread only; built once, just before the launch.
wchar_t gCommandLine[kCommandLineUnits];
wchar_t gModulePath[kPathUnits];  // filled on first use

bool needsQuotes(const wchar_t* argument) {
  // An empty argument is quoted too, so that it reaches the child as an
  // argument instead of vanishing and shifting every later one.
  if (argument[0] == 0) return true;
  return std::wcspbrk(argument, L" \t\n\v\"") != nullptr;
}

// Appends to a NUL-terminated buffer whose length is tracked, so that a
// long command line is not measured again for every character.
struct Appender {
  wchar_t* dest;
  std::size_t capacity;
  std::size_t length;
};

void put(Appender& a, wchar_t c) {
  if (a.length + 2 > a.capacity) silentAbort();
  a.dest[a.length++] = c;
  a.dest[a.length] = 0;
}

void putBackslashes(Appender& a, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) put(a, L'\\');
}

void putArgument(Appender& a, const wchar_t* argument) {
  if (!needsQuotes(argument)) {
    for (const wchar_t* p = argument; *p != 0; ++p) put(a, *p);
    return;
  }
  put(a, L'"');
  const wchar_t* p = argument;
  for (;;) {
    std::size_t backslashes = 0;
    while (*p == L'\\') {
      ++backslashes;
      ++p;
    }
    if (*p == 0) {  // before the closing quote: every backslash doubled
      putBackslashes(a, 2 * backslashes);
      break;
    }
    putBackslashes(a, *p == L'"' ? 2 * backslashes + 1 : backslashes);
    put(a, *p);
    ++p;
  }
  put(a, L'"');
}
}  // namespace

void appendQuotedArgument(wchar_t* dest, std::size_t capacity, const wchar_t* argument) {
  Appender a = {dest, capacity, wideLength(dest)};
  putArgument(a, argument);
}

wchar_t* buildChildCommandLine() {
  int count = 0;
  wchar_t** arguments = shellCommandLineToArgv(GetCommandLineW(), &count);
  if (arguments == nullptr || count < 1) silentAbort();
  gCommandLine[0] = 0;
  if (gModulePath[0] == 0) {
    // A longer path is taken as the system cut it.
    if (queryModulePath(gModulePath, kPathUnits) == 0) silentAbort();
  }
  arguments[0] = gModulePath;
  Appender a = {gCommandLine, kCommandLineUnits, 0};
  for (int i = 0; i < count; ++i) {
    if (i > 0) put(a, L' ');
    putArgument(a, arguments[i]);
  }
  return gCommandLine;
}

}  // namespace launcher
