// The process environment: reading and writing variables through fixed
// buffers, and the variables handed to the child.
//
//   ORMIX_ONEFILE_PARENT     launcher's pid, set first thing (exportParentPid)
//   ORMIX_ONEFILE_START      start time stamp, set only by the "{TIME}" expansion
//   ORMIX_ONEFILE_DIRECTORY  launcher's directory (short form), set before launch
//   ORMIX_ORIGINAL_ARGV0     argv[0] as typed, set right after the directory
#pragma once

#include <cstddef>

namespace launcher {

constexpr std::size_t kEnvNameUnits = 40;      // widened variable name, NUL included
constexpr std::size_t kEnvValueUnits = 32768;  // value read back, NUL included

// A heap copy of the value (the caller keeps it), or null when the variable
// is absent, empty, or longer than the value buffer.
wchar_t* readEnvVarW(const wchar_t* name);
wchar_t* readEnvVar(const char* name);
// Sets the variable; a failure of the system call is not reported.
void writeEnvVar(const char* name, const wchar_t* value);

void exportParentPid();
void exportLauncherLocation(const wchar_t* argv0);

}  // namespace launcher
