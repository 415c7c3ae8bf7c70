// The decoder's window faulted in ahead of the decoder: a thread of its own
// touches the window's pages, chunk by chunk, a little ahead of where the
// decoder first writes, so that the decoder does not take the first-touch
// page fault of each page itself (the system zeroes a page there; for the
// packer's default window that is 2^15 faults, a share of a first start
// that docs/performance.md points to, which then run beside the decoding).
// Only the
// window's first cycle is touched so; afterwards every page is in.
//
// The thread stays at most kPrefaultLeadBytes ahead of the decoder, so that
// a start that decodes little (an update whose main program changed) holds
// at most that much of the window it never needed. A chunk is touched by
// whichever of the two claims it first: the decoder never waits for more
// than the chunk the thread is touching. On one processor nothing is
// started and the decoder takes its page faults itself.
//
// How it is driven: the decoder's thread calls prefaultBeforeFirstUse before
// each first write to a stretch of its window, in order, and
// prefaultWindowGone before the window is freed (the stream's window hooks,
// format::StreamWindowHooks); nothing else touches a Prefault. After
// prefaultBeforeFirstUse returns, the stretch's chunks are the decoder's:
// the thread never writes them again.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/threads.h"
#include "format/attached_format.h"
#include "format/stream_reader.h"

namespace launcher {

constexpr std::size_t kPrefaultChunkBytes = 256 << 10;
constexpr std::size_t kPrefaultLeadBytes = 4 << 20;
// The largest window the stream allocates: the largest history and two
// blocks' room (format/stream_reader.cpp), in chunks.
constexpr std::size_t kPrefaultMostWindowBytes =
    static_cast<std::size_t>(format::kMaxWindowBytes) + 2 * (format::kOutputBytes + format::kBlockMarginBytes);
constexpr std::size_t kPrefaultMostChunks = (kPrefaultMostWindowBytes + kPrefaultChunkBytes - 1) / kPrefaultChunkBytes;

// The prefault of one stream's window; all zero before the first window.
// `threads` is set by its maker: whether a thread may be started (more than
// one processor). Its other fields are window_prefault.cpp's.
struct Prefault {
  bool threads;
  // The window being prepared: the decoder's thread's, but for what the
  // touching thread reads (set before it starts).
  unsigned char* window;
  std::size_t windowBytes;
  std::size_t chunks;
  Thread thread;  // not started also when none could be had for `window`
  // Per chunk: nobody has claimed it, the thread is touching it, or it is
  // in (touched by the thread, or claimed by the decoder, which writes it).
  Atomic<std::uint32_t> state[kPrefaultMostChunks];
  // Under `lock`: how far the decoder's first writes have come, whether the
  // thread is to stop, and whether it sleeps waiting for the decoder.
  Lock lock;
  Condition decoderMoved;
  std::size_t decoderAt;
  bool stop;
  bool sleeps;
};

// Before the decoder first writes to window[offset, offset + bytes) (see
// format::StreamWindowHooks): the chunks there are the decoder's to use once
// this returns. The first call for a window starts the thread over it.
void prefaultBeforeFirstUse(Prefault* p, unsigned char* window, std::size_t windowBytes, std::size_t offset,
                            std::size_t bytes);

// Before the window is freed: the thread, if one runs, is ended.
void prefaultWindowGone(Prefault* p, unsigned char* window);

}  // namespace launcher
