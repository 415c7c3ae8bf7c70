// Response files: `ormix-onefile pack @options.txt` takes arguments from a
// file, as compilers and linkers do, so that a build keeps its packing
// options in its repository and clear of the command line's length limit.
//
// The text: arguments separated by spaces, tabs and line ends, any number
// on a line; a `#` that begins an argument comments out the rest of its
// line; '...' or "..." quote spaces and `#` (either quote holds the other;
// a quote is closed on its own line). A backslash is an ordinary character,
// so Windows paths and extraction specs are written as they are. UTF-8,
// with or without a byte order mark, or UTF-16 LE with one (what Windows
// PowerShell 5 writes). Paths in the file are relative to the current
// folder, as on the command line. A response file does not name another:
// an unquoted `@name` in one is refused, and a quoted one is an argument
// that begins with `@`.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace pack {

// A response file beyond this many bytes is refused: far more than any
// option list, and it keeps a mistaken `@app.exe` from being read whole.
constexpr std::size_t kMaxResponseFileBytes = 1 << 20;

// Splits a response file's bytes into arguments. False with `error` set (a
// phrase) and `errorLine` (1 for the first line; 0 for the whole file) for
// text that is no UTF-8 or UTF-16 LE, a NUL, a quote left open, or an
// `@name`.
bool splitResponseText(const std::string& bytes, std::vector<std::wstring>* args, std::string* error,
                       std::size_t* errorLine);

enum class ResponseFiles {
  kExpanded,    // every @FILE replaced by its arguments
  kUnreadable,  // a response file could not be read: a problem with a file
  kMalformed,   // a response file's text is refused: wrong usage
};

// `args` with every argument `@FILE` (up to a `--`) replaced by FILE's
// arguments; a lone `@` stays as it is. `error` names the file and says why
// when it is not kExpanded.
ResponseFiles expandResponseFiles(const std::vector<std::wstring>& args, std::vector<std::wstring>* expanded,
                                  std::string* error);

}  // namespace pack
