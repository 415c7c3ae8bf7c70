// The progress window: a small window (the application's icon and name, or
// its splash image, a line saying whether this is a first start or an
// update, and a bar over the bytes still to be decoded) for a start that is
// still writing files a short delay after the launcher started. It lives on
// a thread of its own, created at the start's first written byte, so a warm
// start creates neither; the main thread's extraction and launch keep their
// order. The window is a normal one with a taskbar button, never topmost,
// shown without taking the focus, centered on the monitor of the cursor. It
// closes when the application shows its first visible top-level window, is
// idle for input, ends, or kMaxShownAfterChildMs after it started
// (app_window_watch.h); a start that ends its extraction before the delay
// never shows it. This file owns the window's thread: when it starts, waits,
// shows the window, and closes it; what it shows is progress_view.h's.
#pragma once

#include <windows.h>

#include <cstdint>

#include "base/extraction_progress.h"
#include "window/progress_state.h"
#include "window/progress_view.h"
#include "window/user_calls.h"

namespace launcher {

// The progress window of one start: its state between the threads, the
// windowing calls, and what its own thread draws with. The driver's, in
// static storage (all zero); its fields are progress_window.cpp's.
struct ProgressWindow {
  ProgressState state;
  WindowCalls calls;  // the windowing calls, for the window and the failure box
  ProgressView view;  // the window's thread's, but for what armProgressWindow sets
};

// Arms the window (the driver, before the extraction, where it may show):
// from the first written byte that `counters` count on, a thread waits
// until `delayMs` after the launcher's start, and the bar shows `counters`.
// `firstStart` chooses the line: a first start or an update. The splash
// resource, when there is one, is shown instead of the icon and the name.
void armProgressWindow(ProgressWindow* w, ExtractionProgress* counters, std::uint32_t delayMs, bool firstStart);

// The extraction is over (main thread): a window not yet shown never is.
void progressExtractionOver(ProgressWindow* w);

// Whether the window's thread runs (waiting out the delay, or showing):
// only then is the child worth watching.
bool progressWindowRunning(ProgressWindow* w);

// The application was started; `child` (a handle the window's thread owns
// from here on, null for none) is watched for its first window.
void progressChildStarted(ProgressWindow* w, HANDLE child);

// When the window is up: shows `message` in it in place of the bar and
// returns once the person closed it, true. Otherwise makes sure it never
// shows, false.
bool showFailureInProgressWindow(ProgressWindow* w, const wchar_t* message);

}  // namespace launcher
