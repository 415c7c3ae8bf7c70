// A record's target path: the extraction directory, a backslash and the
// record's name, the one way the extraction, the reuse check and the
// driver's child path spell where a record's file lies.
#pragma once

#include <cstddef>

namespace launcher {

// directory + "\" + name into `out` (kPathUnits units); false when it would
// not fit.
bool tryBuildPath(wchar_t* out, const wchar_t* directory, const char16_t* name, std::size_t nameUnits);

}  // namespace launcher
