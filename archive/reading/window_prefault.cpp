// Faulting the decoder's window in ahead of it (see window_prefault.h).
#include "archive/reading/window_prefault.h"

#include <windows.h>

#include "base/own_process.h"
#include "format/attached_format.h"
#include "format/stream_reader.h"

namespace launcher {

namespace {
// The thread only touches pages: a small stack.
constexpr SIZE_T kPrefaultStackBytes = 64 << 10;
constexpr std::size_t kPageBytes = 4096;
// The largest window the stream allocates: the largest history and two
// blocks' room (format/stream_reader.cpp).
constexpr std::size_t kMostWindowBytes =
    static_cast<std::size_t>(format::kMaxWindowBytes) + 2 * (format::kOutputBytes + format::kBlockMarginBytes);
constexpr std::size_t kMostChunks = (kMostWindowBytes + kPrefaultChunkBytes - 1) / kPrefaultChunkBytes;

// A chunk nobody has claimed, one the thread is touching, or one that is
// in (touched by the thread, or claimed by the decoder, which writes it).
enum ChunkState : LONG { kUntouched = 0, kTouching = 1, kIn = 2 };

// The window being prepared; main thread only, but for what the thread reads.
unsigned char* gWindow = nullptr;
std::size_t gWindowBytes = 0;
std::size_t gChunks = 0;
HANDLE gThread = nullptr;  // null also when none could be had for gWindow

volatile LONG gState[kMostChunks];
// Under gLock: how far the decoder's first writes have come, whether the
// thread is to stop, and whether it sleeps waiting for the decoder.
SRWLOCK gLock = SRWLOCK_INIT;
CONDITION_VARIABLE gDecoderMoved = CONDITION_VARIABLE_INIT;
std::size_t gDecoderAt = 0;
bool gStop = false;
bool gSleeps = false;

DWORD WINAPI touchAhead(void*) {
  for (std::size_t c = 0; c < gChunks; ++c) {
    AcquireSRWLockExclusive(&gLock);
    while (!gStop && c * kPrefaultChunkBytes > gDecoderAt + kPrefaultLeadBytes) {
      gSleeps = true;
      SleepConditionVariableSRW(&gDecoderMoved, &gLock, INFINITE, 0);
      gSleeps = false;
    }
    const bool stop = gStop;
    ReleaseSRWLockExclusive(&gLock);
    if (stop) break;
    if (InterlockedCompareExchange(&gState[c], kTouching, kUntouched) != kUntouched) continue;
    // The chunk is this thread's alone until it is in: the decoder waits
    // for it. Its bytes are no decoded bytes yet, so what is written there
    // does not matter; the write is what brings the page in.
    const std::size_t end = (c + 1) * kPrefaultChunkBytes < gWindowBytes ? (c + 1) * kPrefaultChunkBytes : gWindowBytes;
    volatile unsigned char* const window = gWindow;
    for (std::size_t at = c * kPrefaultChunkBytes; at < end; at += kPageBytes) window[at] = 0;
    InterlockedExchange(&gState[c], kIn);
  }
  return 0;
}

void start(unsigned char* window, std::size_t windowBytes) {
  gWindow = window;
  gWindowBytes = windowBytes;
  gChunks = (windowBytes + kPrefaultChunkBytes - 1) / kPrefaultChunkBytes;
  if (gChunks > kMostChunks || !moreThanOneProcessor()) return;
  for (std::size_t c = 0; c < gChunks; ++c) gState[c] = kUntouched;
  gDecoderAt = 0;
  gStop = false;
  gThread = CreateThread(nullptr, kPrefaultStackBytes, touchAhead, nullptr, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
}
}  // namespace

void prefaultBeforeFirstUse(unsigned char* window, std::size_t windowBytes, std::size_t offset, std::size_t bytes) {
  if (window != gWindow) start(window, windowBytes);
  if (gThread == nullptr) return;
  AcquireSRWLockExclusive(&gLock);
  gDecoderAt = offset + bytes;
  const bool wake = gSleeps;
  ReleaseSRWLockExclusive(&gLock);
  if (wake) WakeConditionVariable(&gDecoderMoved);
  const std::size_t last = (offset + bytes - 1) / kPrefaultChunkBytes;
  for (std::size_t c = offset / kPrefaultChunkBytes; c <= last && c < gChunks; ++c) {
    if (InterlockedCompareExchange(&gState[c], kIn, kUntouched) != kTouching) continue;  // in, or now ours
    // The thread is touching it: a fraction of a millisecond.
    for (unsigned spins = 0; InterlockedCompareExchange(&gState[c], kIn, kIn) != kIn; ++spins) {
      if (spins < 1000) {
        YieldProcessor();
      } else {
        SwitchToThread();
      }
    }
  }
}

void prefaultWindowGone(unsigned char* window) {
  if (window != gWindow) return;
  if (gThread != nullptr) {
    AcquireSRWLockExclusive(&gLock);
    gStop = true;
    ReleaseSRWLockExclusive(&gLock);
    WakeConditionVariable(&gDecoderMoved);
    WaitForSingleObject(gThread, INFINITE);
    CloseHandle(gThread);
    gThread = nullptr;
  }
  gWindow = nullptr;
}

}  // namespace launcher
