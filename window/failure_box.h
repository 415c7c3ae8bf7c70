// A failure a person can read: the failure viewer (base/fatal.h) the
// driver sets for a windows-subsystem launcher whose settings allow it.
// The message goes into the progress window when that is up, else into a
// message box titled with the application's name; on a window station no
// one sees (a service, a task without a desktop), nowhere.
#pragma once

#include "window/progress_window.h"

namespace launcher {

// `context` is the start's ProgressWindow (whether or not it was armed).
void showFailure(void* context, const wchar_t* message);

}  // namespace launcher
