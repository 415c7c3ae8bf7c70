// What a person may see of this start, decided once from the launcher
// settings and how the launcher was started: a windows-subsystem launcher
// arms the progress window (unless started hidden or told never) and hands
// its failures to a message box (unless told not to). A console-subsystem
// launcher, or a stub without settings, shows nothing, as it always has.
#pragma once

#include "format/launcher_settings.h"

namespace launcher {

// Before the extraction; `directory` is the expanded extraction directory,
// or null when the spec could not be expanded.
void prepareStartFeedback(const format::LauncherSettings& settings, const wchar_t* directory);

// The extraction is over and the child was started: the progress window,
// when it is waiting or up, watches the child from here on.
void startFeedbackChildStarted();

}  // namespace launcher
