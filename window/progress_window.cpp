// The progress window's thread (see progress_window.h): it waits out the
// delay, makes and shows the window, runs its messages, and closes it once
// the application is up; the layout and painting are progress_view.cpp's,
// the watch for the application's window app_window_watch.cpp's.
#include "window/progress_window.h"

#include "base/extraction_progress.h"
#include "base/threads.h"
#include "window/app_window_watch.h"
#include "window/progress_state.h"
#include "window/progress_view.h"
#include "window/user_calls.h"

namespace launcher {

namespace {
// The bar is redrawn this often: smooth enough for a moving bar, and the
// window's thread wakes 20 times a second at most.
constexpr DWORD kFrameMs = 50;

ULONGLONG msSinceProcessStart() {
  FILETIME created, exited, kernel, user, now;
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
  GetSystemTimeAsFileTime(&now);
  const ULONGLONG a = (static_cast<ULONGLONG>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
  const ULONGLONG b = (static_cast<ULONGLONG>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  return b > a ? (b - a) / 10000 : 0;  // 100 ns units
}

// Waits out the delay; false when the extraction ended (or failed) first.
bool delayPasses(ProgressWindow* w) {
  for (;;) {
    if (!progressDelayGoesOn(&w->state)) return false;
    const ULONGLONG elapsed = msSinceProcessStart();
    if (elapsed >= w->state.delayMs) return true;
    progressWaitForNews(&w->state, static_cast<std::uint32_t>(w->state.delayMs - elapsed));
  }
}

void runWindow(ProgressWindow* w) {
  ProgressView* const v = &w->view;
  const UserCalls& u = *v->user;
  bool childAllowed = false;
  for (;;) {
    HANDLE wake = eventSystemHandle(w->state.wake);
    const DWORD woke = u.msgWaitForMultipleObjects(1, &wake, FALSE, kFrameMs, QS_ALLINPUT);
    (void)woke;
    MSG msg;
    while (u.peekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) return;
      u.translateMessage(&msg);
      u.dispatchMessage(&msg);
    }
    const ProgressNews news = progressPoll(&w->state);
    HANDLE child = news.child;
    const ULONGLONG startedAt = news.childStartedAt;
    if (v->showingFailure) continue;
    if (news.failure != nullptr) {
      showFailureView(v, news.failure);
      continue;
    }
    redrawProgressBar(v);
    if (child != nullptr) {
      if (!childAllowed) {
        // The application may take the foreground the launcher was given.
        u.allowSetForegroundWindow(GetProcessId(child));
        childAllowed = true;
      }
      if (applicationIsUp(v->user, child, startedAt)) u.destroyWindow(v->window);
    }
  }
}

void windowThread(void* context) {
  ProgressWindow* const w = static_cast<ProgressWindow*>(context);
  ProgressView* const v = &w->view;
  v->user = userCalls(&w->calls);
  if (v->user == nullptr || !onInteractiveStation(v->user) || !prepareProgressView(v)) {
    progressEnd(&w->state);
    return;
  }
  if (!delayPasses(w)) return;
  createProgressView(v);
  if (!progressShow(&w->state, v->window != nullptr)) {
    if (v->window != nullptr) v->user->destroyWindow(v->window);
    return;
  }
  v->user->showWindow(v->window, SW_SHOWNOACTIVATE);
  runWindow(w);
  progressEnd(&w->state);
}

// The first written byte: the thread starts (extraction_progress.h).
void startWindowThread(void* context) {
  progressBeginThread(&static_cast<ProgressWindow*>(context)->state, windowThread, context);
}
}  // namespace

void armProgressWindow(ProgressWindow* w, ExtractionProgress* counters, std::uint32_t delayMs, bool firstStart) {
  w->view.counters = counters;
  w->view.firstStart = firstStart;
  progressArm(&w->state, delayMs);
  setFirstWriteHook(counters, startWindowThread, w);
}

void progressExtractionOver(ProgressWindow* w) { progressOver(&w->state); }

bool progressWindowRunning(ProgressWindow* w) { return progressRunning(&w->state); }

void progressChildStarted(ProgressWindow* w, HANDLE child) {
  if (!progressTakeChild(&w->state, child, GetTickCount64()) && child != nullptr) CloseHandle(child);
}

bool showFailureInProgressWindow(ProgressWindow* w, const wchar_t* message) {
  return progressShowFailure(&w->state, message);
}

}  // namespace launcher
