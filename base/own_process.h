// What the launcher asks the system about its own process: the module path
// of its image, its process id as text, and whether it may run on more than
// one processor. One query each, for every part that needs them.
#pragma once

#include <cstddef>

namespace launcher {

// GetModuleFileNameW for the launcher's own image into `dest` (`capacity`
// units, NUL included, at least 1). Returns the system's count: 0 when the
// query failed (`dest` is then empty), `capacity` when the path did not fit
// and was cut. The text always ends within `dest`: some systems (older
// Windows, Wine) cut a long path without its NUL, so it is ended here.
std::size_t queryModulePath(wchar_t* dest, std::size_t capacity);

// "%ld" of the process id. A 32-bit id needs at most 11 bytes with its NUL;
// the text gets far more, so that no integer type's decimal form could ever
// be cut (a cut id would name another process).
constexpr std::size_t kPidTextBytes = 128;
// Its widened form: one unit per byte.
constexpr std::size_t kPidTextUnits = kPidTextBytes;

// The process id in decimal, widened into `dest` (kPidTextUnits units).
void formatOwnPid(wchar_t* dest);

// Whether the process's affinity allows more than one processor: only then
// do the extraction's helper threads (the second checker, the writer and the
// closers) run; with one, the main thread does their work itself, in order.
bool moreThanOneProcessor();

// How many processors the process's affinity allows (1 when the system
// can't say): how many frames the extraction decodes at once.
unsigned processorsAllowed();

}  // namespace launcher
