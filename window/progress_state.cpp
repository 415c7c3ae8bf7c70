// The progress window's state between threads (see progress_state.h).
#include "window/progress_state.h"

namespace launcher {

namespace {
// A small stack: the window's thread draws and waits.
constexpr std::size_t kWindowStackBytes = 64 * 1024;

// Under the lock: whether there is an event to set (once made, it stays).
bool wakeable(ProgressState* s) { return eventMade(s->wake); }
}  // namespace

void progressArm(ProgressState* s, std::uint32_t delayMs) {
  s->delayMs = delayMs;
  s->stage = kProgressArmed;
}

// The event and the thread are made under the lock, so that every other
// thread sees them whole: the one that wakes the window, and the one that
// waits for its end.
void progressBeginThread(ProgressState* s, void (*entry)(void* context), void* context) {
  acquire(&s->lock);
  if (s->stage == kProgressArmed) {
    s->stage = kProgressWaiting;
    if (!makeEvent(&s->wake) || !startThread(&s->thread, kWindowStackBytes, entry, context)) s->stage = kProgressOver;
  }
  release(&s->lock);
}

void progressEnd(ProgressState* s) {
  acquire(&s->lock);
  s->stage = kProgressOver;
  release(&s->lock);
  wakeAll(&s->ended);
}

bool progressDelayGoesOn(ProgressState* s) {
  acquire(&s->lock);
  const bool over = s->extractionOver || s->failure != nullptr || s->stage != kProgressWaiting;
  if (over) s->stage = kProgressOver;
  release(&s->lock);
  return !over;
}

bool progressShow(ProgressState* s, bool windowMade) {
  acquire(&s->lock);
  const bool show = windowMade && s->stage == kProgressWaiting && s->failure == nullptr;
  s->stage = show ? kProgressShown : kProgressOver;
  release(&s->lock);
  return show;
}

ProgressNews progressPoll(ProgressState* s) {
  acquire(&s->lock);
  const ProgressNews news = {s->failure, s->child, s->childStartedAt};
  release(&s->lock);
  return news;
}

void progressWaitForNews(ProgressState* s, std::uint32_t ms) { waitForEventFor(&s->wake, ms); }

void progressOver(ProgressState* s) {
  acquire(&s->lock);
  s->extractionOver = true;
  if (s->stage == kProgressArmed) s->stage = kProgressOver;
  const bool wake = wakeable(s);
  release(&s->lock);
  if (wake) setEvent(&s->wake);
}

bool progressRunning(ProgressState* s) {
  acquire(&s->lock);
  const bool running = s->stage == kProgressWaiting || s->stage == kProgressShown;
  release(&s->lock);
  return running;
}

bool progressTakeChild(ProgressState* s, void* child, std::uint64_t now) {
  acquire(&s->lock);
  const bool watched = s->stage == kProgressWaiting || s->stage == kProgressShown;
  if (watched) {
    s->child = child;
    s->childStartedAt = now;
  }
  const bool wake = wakeable(s);
  release(&s->lock);
  if (wake) setEvent(&s->wake);
  return watched;
}

bool progressShowFailure(ProgressState* s, const wchar_t* message) {
  acquire(&s->lock);
  const bool shown = s->stage == kProgressShown;
  bool joins = false;
  if (shown) {
    s->failure = message;
    joins = !s->joined;
    s->joined = true;
  } else if (s->stage != kProgressUnarmed) {
    s->stage = kProgressOver;
  }
  if (shown && !joins) {
    // Another thread failed at the same time and waits for the window.
    while (s->stage != kProgressOver) waitOn(&s->ended, &s->lock);
  }
  release(&s->lock);
  if (!joins) return shown;
  setEvent(&s->wake);
  joinThread(&s->thread);
  return true;
}

}  // namespace launcher
