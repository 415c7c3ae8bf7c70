// The child's command line: the launcher's full module path first, then the
// main program's leading arguments (the packer's --main-arg values, each
// "{EXTRACTION_DIR}" in them replaced by the extraction directory), then
// the launcher's own arguments after its first, split by the system; every
// argument quoted again by one rule (format/argument_quoting.h).
#pragma once

#include <cstddef>

#include "format/argument_quoting.h"
#include "format/main_arguments.h"

namespace launcher {

constexpr std::size_t kCommandLineUnits = format::kMaxCommandLineUnits + 1;  // NUL included

// Builds into the process-wide command-line buffer and returns it.
// `extractionDirectory` is the directory as expanded at this start; its
// trailing backslashes are left out where a leading argument names it.
// Every failure (no module path, no split, overflow) is a silent abort.
wchar_t* buildChildCommandLine(const format::MainArguments& leading, const wchar_t* extractionDirectory);

// Appends one argument, quoted when it holds a space, tab, line feed,
// vertical tab or double quote (or is empty), to a buffer of `capacity`.
void appendQuotedArgument(wchar_t* dest, std::size_t capacity, const wchar_t* argument);

}  // namespace launcher
