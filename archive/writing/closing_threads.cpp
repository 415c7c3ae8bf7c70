// Closing written files on a few threads (see closing_threads.h).
#include "archive/writing/closing_threads.h"

namespace launcher {

namespace {
// A closing thread needs little stack: it only closes handles.
constexpr SIZE_T kCloserStackBytes = 64 << 10;

// All under gLock, which no thread holds across a close.
SRWLOCK gLock = SRWLOCK_INIT;
CONDITION_VARIABLE gQueued = CONDITION_VARIABLE_INIT;  // a handle was queued
CONDITION_VARIABLE gTaken = CONDITION_VARIABLE_INIT;   // a queue entry came free
CONDITION_VARIABLE gClosed = CONDITION_VARIABLE_INIT;  // the last pending close is done
HANDLE gQueue[kCloseQueueEntries];
unsigned gHead = 0;     // the next handle to take
unsigned gTail = 0;     // where the next handle goes
unsigned gPending = 0;  // queued or being closed
bool gRunning = false;  // closing threads run

DWORD WINAPI closeQueued(void*) {
  AcquireSRWLockExclusive(&gLock);
  for (;;) {
    while (gHead == gTail) SleepConditionVariableSRW(&gQueued, &gLock, INFINITE, 0);
    const HANDLE file = gQueue[gHead % kCloseQueueEntries];
    ++gHead;
    WakeConditionVariable(&gTaken);
    ReleaseSRWLockExclusive(&gLock);
    CloseHandle(file);
    AcquireSRWLockExclusive(&gLock);
    if (--gPending == 0) WakeAllConditionVariable(&gClosed);
  }
}
}  // namespace

bool startClosingThreads() {
  for (int i = 0; i < kClosingThreads; ++i) {
    const HANDLE thread =
        CreateThread(nullptr, kCloserStackBytes, closeQueued, nullptr, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread == nullptr) break;
    CloseHandle(thread);  // it runs until the process ends
    gRunning = true;
  }
  return gRunning;
}

void closeWrittenFile(HANDLE file) {
  if (!gRunning) {
    CloseHandle(file);
    return;
  }
  AcquireSRWLockExclusive(&gLock);
  while (gTail - gHead == static_cast<unsigned>(kCloseQueueEntries)) {
    SleepConditionVariableSRW(&gTaken, &gLock, INFINITE, 0);
  }
  gQueue[gTail % kCloseQueueEntries] = file;
  ++gTail;
  ++gPending;
  ReleaseSRWLockExclusive(&gLock);
  WakeConditionVariable(&gQueued);
}

void waitForCloses() {
  if (!gRunning) return;
  AcquireSRWLockExclusive(&gLock);
  while (gPending != 0) SleepConditionVariableSRW(&gClosed, &gLock, INFINITE, 0);
  ReleaseSRWLockExclusive(&gLock);
}

}  // namespace launcher
