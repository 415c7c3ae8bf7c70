// The progress window's state, shared between the main thread (and any
// thread that fails), the thread of the start's first written byte, and the
// window's own thread: whether the window is armed, waiting out its delay,
// shown or over, and what the other threads have told it (the extraction is
// over, the application started, a failure to show). The window's drawing
// and its messages are progress_window.cpp's; this is the protocol between
// the threads, in portable code over the thread layer.
//
// How it is driven: the main thread arms it before the extraction
// (progressArm), says when the extraction is over, asks whether the window
// runs and hands it the started child; the first written byte, on whichever
// thread writes it, calls progressBeginThread, which starts the window's
// thread (`entry`); that thread asks progressDelayGoesOn while it waits out
// the delay, progressShow once its window is made, progressPoll each frame,
// and progressEnd when it stops; a failing thread calls progressShowFailure
// and, when the window is up, waits there until the window's thread ends.
// Its waits for news are on `wake` (progressWaitForNews).
#pragma once

#include <cstdint>

#include "base/threads.h"

namespace launcher {

enum ProgressStage : std::uint32_t {
  kProgressUnarmed = 0,
  kProgressArmed,
  kProgressWaiting,
  kProgressShown,
  kProgressOver
};

// All zero before progressArm; its fields are progress_state.cpp's.
struct ProgressState {
  // Under `lock`.
  Lock lock;
  ProgressStage stage;
  bool extractionOver;
  void* child;  // the application's process handle, the window thread's once taken
  std::uint64_t childStartedAt;
  const wchar_t* failure;
  Event wake;       // auto-reset: something above changed; made with the thread
  Thread thread;    // the window's, started under the lock
  Condition ended;  // the shown window's thread is over
  bool joined;      // a failing thread waits for it to end
  // Set by progressArm before the extraction, read-only afterwards.
  std::uint32_t delayMs;
};

// What the window's thread sees each frame.
struct ProgressNews {
  const wchar_t* failure;
  void* child;
  std::uint64_t childStartedAt;
};

// Main thread, before the extraction.
void progressArm(ProgressState* s, std::uint32_t delayMs);

// The first written byte: an armed window's thread starts with
// `entry(context)` on a small stack. Nothing when not armed; over when the
// thread can't be had.
void progressBeginThread(ProgressState* s, void (*entry)(void* context), void* context);

// The window's thread: it stopped (or could not begin); the window is over.
void progressEnd(ProgressState* s);

// The window's thread, while it waits out the delay: true while it is to
// go on waiting; false (and the window over) once the extraction ended or
// failed first.
bool progressDelayGoesOn(ProgressState* s);

// The window's thread, once its window was made (or not): whether it is to
// be shown; when not, the window is over.
bool progressShow(ProgressState* s, bool windowMade);

ProgressNews progressPoll(ProgressState* s);

// Waits at most `ms` for news (any change above), without taking the lock.
void progressWaitForNews(ProgressState* s, std::uint32_t ms);

// Main thread: the extraction is over; a window not yet shown never is.
void progressOver(ProgressState* s);

// Whether the window's thread runs (waiting out the delay, or showing).
bool progressRunning(ProgressState* s);

// Main thread: the application started at `now` (ms, the window thread's
// clock). True when the window's thread took `child` (it owns it from here
// on); false when the caller keeps it.
bool progressTakeChild(ProgressState* s, void* child, std::uint64_t now);

// A failing thread: when the window is up, shows `message` in it and
// returns once the window's thread ended, true. Otherwise makes sure it
// never shows, false.
bool progressShowFailure(ProgressState* s, const wchar_t* message);

}  // namespace launcher
