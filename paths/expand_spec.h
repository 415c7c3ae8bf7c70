// Expansion of an extraction-spec template into a path, reading the
// template with the format's tokenizer (format/spec_template.h), the same
// one the packer checks templates with.
//
// Literal text is copied; "{KEY}" placeholders (ASCII case ignored) are:
//   TEMP          GetTempPathW, trailing backslashes of the output removed
//   PROGRAM       own module path          PROGRAM_BASE  ... less ".exe"
//   PROGRAM_DIR   ... cut at its last backslash
//   PID           ORMIX_ONEFILE_PARENT, else the process id
//   HOME          profile folder, trailing backslashes removed
//   CACHE_DIR     local application-data folder, trailing backslashes removed
//   TIME          ORMIX_ONEFILE_START, else the system time (then stored there)
//
// Returns false for an unknown key, a stray "}", a failed module or folder
// query, or a literal that does not fit; the caller reports it. A value that
// does not fit, or a PID/TIME variable holding a non-digit, is a silent abort.
#pragma once

#include <cstddef>

namespace launcher {

constexpr std::size_t kFolderPathUnits = 260;  // what SHGetFolderPathW requires

bool expandSpec(wchar_t* output, const wchar_t* templateText, std::size_t capacity);

// Appends the shell folder `folder` (a CSIDL) to `output`, which has
// `freeUnits` units left (NUL included). False when the query fails.
bool appendFolderPath(wchar_t* output, int folder, std::size_t freeUnits);

}  // namespace launcher
