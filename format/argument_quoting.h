// How one argument is written into a Windows command line so that the
// system's split (CommandLineToArgvW, the C run time's) gives it back
// unchanged: the launcher writes the child's command line by this rule, and
// the packer shows the command a start will run by the same rule. Portable
// and header-level, so that it writes the launcher's wchar_t text and the
// packer's char16_t text alike; `put` takes one unit at a time and owns the
// capacity.
#pragma once

#include <cstddef>

namespace format {

// A process's command line holds at most this many UTF-16 units, its NUL
// not counted (the system's bound, and the launcher's buffer for the
// child's line with its NUL).
constexpr std::size_t kMaxCommandLineUnits = 32767;

// An argument is quoted when it holds a space, tab, line feed, vertical
// tab or double quote, and when it is empty: unquoted, an empty argument
// would vanish and shift every later one.
template <typename Unit>
bool argumentNeedsQuotes(const Unit* text, std::size_t units) {
  if (units == 0) return true;
  for (std::size_t i = 0; i < units; ++i) {
    const Unit c = text[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '"') return true;
  }
  return false;
}

// The argument in double quotes: a run of backslashes is doubled before a
// quote (which is escaped with one more) and before the closing quote, and
// copied as it is before any other unit.
template <typename Unit, typename Put>
void putQuotedArgument(const Unit* text, std::size_t units, Put&& put) {
  put(static_cast<Unit>('"'));
  std::size_t at = 0;
  for (;;) {
    std::size_t backslashes = 0;
    while (at < units && text[at] == '\\') {
      ++backslashes;
      ++at;
    }
    if (at == units) {  // before the closing quote: every backslash doubled
      for (std::size_t i = 0; i < 2 * backslashes; ++i) put(static_cast<Unit>('\\'));
      break;
    }
    const std::size_t written = text[at] == '"' ? 2 * backslashes + 1 : backslashes;
    for (std::size_t i = 0; i < written; ++i) put(static_cast<Unit>('\\'));
    put(text[at]);
    ++at;
  }
  put(static_cast<Unit>('"'));
}

// The argument as the command line carries it: quoted when it needs to be,
// else unchanged.
template <typename Unit, typename Put>
void putArgument(const Unit* text, std::size_t units, Put&& put) {
  if (argumentNeedsQuotes(text, units)) {
    putQuotedArgument(text, units, put);
    return;
  }
  for (std::size_t i = 0; i < units; ++i) put(text[i]);
}

}  // namespace format
