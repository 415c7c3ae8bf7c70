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
// One leading argument with the extraction directory put in; it never
// outgrows the command line it goes into.
wchar_t gLeading[kCommandLineUnits];

// Appends to a NUL-terminated buffer whose length is tracked, so that a
// long command line is not measured again for every character.
struct Appender {
  wchar_t* dest;
  std::size_t capacity;
  std::size_t length;
  void operator()(wchar_t c) {
    if (length + 2 > capacity) silentAbort();
    dest[length++] = c;
    dest[length] = 0;
  }
};

void putArgument(Appender& a, const wchar_t* argument, std::size_t units) { format::putArgument(argument, units, a); }

// `value` into gLeading with each placeholder replaced by the directory's
// first `directoryUnits` units; the result's length.
std::size_t expandLeading(const format::MainArgument& value, const wchar_t* directory, std::size_t directoryUnits) {
  Appender out = {gLeading, kCommandLineUnits, 0};
  gLeading[0] = 0;
  for (std::size_t at = 0; at < value.units;) {
    const std::size_t placeholder = format::findExtractionDirPlaceholder(value, value.units, at);
    for (; at < placeholder; ++at) out(static_cast<wchar_t>(value[at]));
    if (placeholder == value.units) break;
    for (std::size_t i = 0; i < directoryUnits; ++i) out(directory[i]);
    at += format::kExtractionDirPlaceholderUnits;
  }
  return out.length;
}
}  // namespace

void appendQuotedArgument(wchar_t* dest, std::size_t capacity, const wchar_t* argument) {
  Appender a = {dest, capacity, wideLength(dest)};
  putArgument(a, argument, wideLength(argument));
}

wchar_t* buildChildCommandLine(const format::MainArguments& leading, const wchar_t* extractionDirectory) {
  int count = 0;
  wchar_t** arguments = shellCommandLineToArgv(GetCommandLineW(), &count);
  if (arguments == nullptr || count < 1) silentAbort();
  gCommandLine[0] = 0;
  if (gModulePath[0] == 0) {
    // A longer path is taken as the system cut it.
    if (queryModulePath(gModulePath, kPathUnits) == 0) silentAbort();
  }
  Appender a = {gCommandLine, kCommandLineUnits, 0};
  putArgument(a, gModulePath, wideLength(gModulePath));
  // "{EXTRACTION_DIR}\app" must not become "C:\x\\app" when the spec ends
  // in a backslash; a root keeps its drive ("C:" + "\app").
  std::size_t directoryUnits = wideLength(extractionDirectory);
  while (directoryUnits > 0 && extractionDirectory[directoryUnits - 1] == L'\\') --directoryUnits;
  std::size_t at = 0;
  format::MainArgument value;
  while (format::nextMainArgument(leading, &at, &value)) {
    a(L' ');
    putArgument(a, gLeading, expandLeading(value, extractionDirectory, directoryUnits));
  }
  for (int i = 1; i < count; ++i) {
    a(L' ');
    putArgument(a, arguments[i], wideLength(arguments[i]));
  }
  return gCommandLine;
}

}  // namespace launcher
