// Faulting the decoder's window in ahead of it (see window_prefault.h).
#include "archive/reading/window_prefault.h"

namespace launcher {

namespace {
// The thread only touches pages: a small stack.
constexpr std::size_t kPrefaultStackBytes = 64 << 10;
constexpr std::size_t kPageBytes = 4096;

enum ChunkState : std::uint32_t { kUntouched = 0, kTouching = 1, kIn = 2 };

void touchAhead(void* context) {
  Prefault* const p = static_cast<Prefault*>(context);
  for (std::size_t c = 0; c < p->chunks; ++c) {
    acquire(&p->lock);
    while (!p->stop && c * kPrefaultChunkBytes > p->decoderAt + kPrefaultLeadBytes) {
      p->sleeps = true;
      waitOn(&p->decoderMoved, &p->lock);
      p->sleeps = false;
    }
    const bool stop = p->stop;
    release(&p->lock);
    if (stop) break;
    if (atomicCompareSwap<std::uint32_t>(p->state[c], kUntouched, kTouching) != kUntouched) continue;
    // The chunk is this thread's alone until it is in: the decoder waits
    // for it. Its bytes are no decoded bytes yet, so what is written there
    // does not matter; the write is what brings the page in.
    const std::size_t end =
        (c + 1) * kPrefaultChunkBytes < p->windowBytes ? (c + 1) * kPrefaultChunkBytes : p->windowBytes;
    volatile unsigned char* const window = p->window;
    for (std::size_t at = c * kPrefaultChunkBytes; at < end; at += kPageBytes) window[at] = 0;
    atomicStore<std::uint32_t>(p->state[c], kIn);
  }
}

void start(Prefault* p, unsigned char* window, std::size_t windowBytes) {
  p->window = window;
  p->windowBytes = windowBytes;
  p->chunks = (windowBytes + kPrefaultChunkBytes - 1) / kPrefaultChunkBytes;
  if (p->chunks > kPrefaultMostChunks || !p->threads) return;
  for (std::size_t c = 0; c < p->chunks; ++c) atomicStore<std::uint32_t>(p->state[c], kUntouched);
  p->decoderAt = 0;
  p->stop = false;
  startThread(&p->thread, kPrefaultStackBytes, touchAhead, p);
}
}  // namespace

void prefaultBeforeFirstUse(Prefault* p, unsigned char* window, std::size_t windowBytes, std::size_t offset,
                            std::size_t bytes) {
  if (window != p->window) start(p, window, windowBytes);
  if (!threadStarted(p->thread)) return;
  acquire(&p->lock);
  p->decoderAt = offset + bytes;
  const bool wake = p->sleeps;
  release(&p->lock);
  if (wake) wakeOne(&p->decoderMoved);
  const std::size_t last = (offset + bytes - 1) / kPrefaultChunkBytes;
  for (std::size_t c = offset / kPrefaultChunkBytes; c <= last && c < p->chunks; ++c) {
    if (atomicCompareSwap<std::uint32_t>(p->state[c], kUntouched, kIn) != kTouching) continue;  // in, or now ours
    // The thread is touching it: a fraction of a millisecond.
    for (unsigned spins = 0; atomicLoad(p->state[c]) != kIn; ++spins) {
      if (spins < 1000) {
        pauseProcessor();
      } else {
        yieldThread();
      }
    }
  }
}

void prefaultWindowGone(Prefault* p, unsigned char* window) {
  if (window != p->window) return;
  if (threadStarted(p->thread)) {
    acquire(&p->lock);
    p->stop = true;
    release(&p->lock);
    wakeOne(&p->decoderMoved);
    joinThread(&p->thread);
  }
  p->window = nullptr;
}

}  // namespace launcher
