// The launcher's own settings resource (format/launcher_settings.h), read
// once at start. Missing or unreadable, every setting keeps its default, so
// a stub built with CMake alone behaves as it always has.
#pragma once

#include "format/launcher_settings.h"

namespace launcher {

format::LauncherSettings readLauncherSettings();

}  // namespace launcher
