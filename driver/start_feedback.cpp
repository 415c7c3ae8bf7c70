// The start's feedback decisions (see start_feedback.h).
#include "driver/start_feedback.h"

#include <windows.h>

#include "base/fatal.h"
#include "driver/child.h"
#include "window/failure_box.h"
#include "window/progress_window.h"

namespace launcher {

namespace {
// The subsystem field of the launcher's own image, as the loader mapped it.
bool windowsSubsystem() {
  const auto* base = reinterpret_cast<const unsigned char*>(GetModuleHandleW(nullptr));
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
  return nt->OptionalHeader.Subsystem == IMAGE_SUBSYSTEM_WINDOWS_GUI;
}

// Whoever started the launcher asked that its windows stay hidden.
bool startedHidden() {
  STARTUPINFOW startup;
  GetStartupInfoW(&startup);
  return (startup.dwFlags & STARTF_USESHOWWINDOW) != 0 && startup.wShowWindow == SW_HIDE;
}
}  // namespace

void prepareStartFeedback(StartFeedback* f, ExtractionProgress* counters, const format::LauncherSettings& settings,
                          const wchar_t* directory) {
  if (!(settings.errorDialog || settings.progressWindow) || !windowsSubsystem()) return;
  if (settings.errorDialog) setFailureViewer(showFailure, &f->window);
  if (settings.progressWindow && directory != nullptr && !startedHidden()) {
    armProgressWindow(&f->window, counters, settings.progressDelayMs,
                      GetFileAttributesW(directory) == INVALID_FILE_ATTRIBUTES);
    f->armed = true;
  }
}

void startFeedbackChildStarted(StartFeedback* f) {
  // A warm start has no window thread: nothing to hand over.
  if (f->armed && progressWindowRunning(&f->window)) progressChildStarted(&f->window, duplicateChildHandle());
}

}  // namespace launcher
