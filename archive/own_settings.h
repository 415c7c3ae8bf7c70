// The launcher's own settings resource (format/launcher_settings.h), read
// once at start. Missing or unreadable, every setting keeps its default, so
// a stub built with CMake alone behaves as it always has.
#pragma once

#include "format/launcher_settings.h"
#include "format/main_arguments.h"

namespace launcher {

format::LauncherSettings readLauncherSettings();

// The main program's leading arguments (format/main_arguments.h), read in
// place: none without the resource. A resource that can't be read is a
// silent abort: the main program must not start without arguments it was
// packed to get (node.exe without its script would wait for input).
format::MainArguments readMainArguments();

}  // namespace launcher
