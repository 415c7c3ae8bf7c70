// The decoder's window faulted in ahead of the decoder: a thread of its own
// touches the window's pages, chunk by chunk, a little ahead of where the
// decoder first writes, so that the decoder does not take the first-touch
// page fault of each page itself (the system zeroes a page there; for the
// packer's default window that is 2^15 faults, about 70 ms of a 0.8 s
// first start under Wine, which then run beside the decoding). Only the
// window's first lap is touched so; afterwards every page is in.
//
// The thread stays at most kPrefaultLeadBytes ahead of the decoder, so that
// a start that decodes little (an update whose main program changed) holds
// at most that much of the window it never needed. A chunk is touched by
// whichever of the two claims it first: the decoder never waits for more
// than the chunk the thread is touching. On one processor nothing is
// started and the decoder takes its page faults itself.
#pragma once

#include <cstddef>

namespace launcher {

constexpr std::size_t kPrefaultChunkBytes = 256 << 10;
constexpr std::size_t kPrefaultLeadBytes = 4 << 20;

// Before the decoder first writes to window[offset, offset + bytes) (see
// format::StreamWindowHooks): the chunks there are the decoder's to use once
// this returns. The first call for a window starts the thread over it.
void prefaultBeforeFirstUse(unsigned char* window, std::size_t windowBytes, std::size_t offset, std::size_t bytes);

// Before the window is freed: the thread, if one runs, is ended.
void prefaultWindowGone(unsigned char* window);

}  // namespace launcher
