// What a person may see of this start, decided once from the launcher
// settings and how the launcher was started: a windows-subsystem launcher
// arms the progress window (unless started hidden or told never) and hands
// its failures to a message box (unless told not to). A console-subsystem
// launcher, or a stub without settings, shows nothing, as it always has.
#pragma once

#include "base/extraction_progress.h"
#include "format/launcher_settings.h"
#include "window/progress_window.h"

namespace launcher {

// What a person sees of one start: the driver's, in static storage.
struct StartFeedback {
  bool armed;  // the progress window was armed
  ProgressWindow window;
};

// Before the extraction; `directory` is the expanded extraction directory,
// or null when the spec could not be expanded; `counters` are the
// extraction's, which the progress window shows.
void prepareStartFeedback(StartFeedback* feedback, ExtractionProgress* counters,
                          const format::LauncherSettings& settings, const wchar_t* directory);

// The extraction is over and the child was started: the progress window,
// when it is waiting or up, watches the child from here on.
void startFeedbackChildStarted(StartFeedback* feedback);

}  // namespace launcher
