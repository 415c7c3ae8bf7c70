// The child's command line: the launcher's own arguments, split by the
// system and quoted again, with the first replaced by the launcher's full
// module path.
#pragma once

#include <cstddef>

namespace launcher {

constexpr std::size_t kCommandLineUnits = 32768;  // NUL included: at most 32767 units

// Builds into the process-wide command-line buffer and returns it. Every
// failure (no module path, no split, overflow) is a silent abort.
wchar_t* buildChildCommandLine();

// Appends one argument, quoted when it holds a space, tab, line feed,
// vertical tab or double quote (or is empty), to a buffer of `capacity`.
void appendQuotedArgument(wchar_t* dest, std::size_t capacity, const wchar_t* argument);

}  // namespace launcher
