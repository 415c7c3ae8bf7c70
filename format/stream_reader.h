// The decompressing reader over a compressed span: hands out the archive's
// decoded bytes in exact amounts, decoding only when no decoded byte is left.
//
// The blocks of each frame are decoded straight into the reader's window
// (zstd's bufferless interface), block after block, starting over at the
// front when the next block would not fit behind the last. A reader may
// copy decoded bytes out (streamRead), pass over them (streamSkip) or
// borrow them where they lie (streamLend): the launcher's writer writes
// borrowed bytes to their files from the window itself, so that no decoded
// byte is copied before it reaches the disk, and the writer may lag behind
// the decoder by nearly a whole window without holding the decoder up.
// Before the decoder writes over bytes it lent, it asks the borrower to be
// done with them (StreamLender).
//
// Errors are values here so that the launcher, the packer and the fuzzer
// read through the same record cursor (record_cursor.h); the launcher's
// archive/reading/archive_reader.cpp turns its outcomes into the fatal messages.
#pragma once

#include <cstddef>
#include <cstdint>

#include <zstd.h>

#include "format/outcome.h"

namespace format {

// Bytes of the window given to each block beyond the frame's largest
// block, so that zstd's copies of up to 32 bytes past a match run at full
// speed to the block's very end (zstd never writes past the room it is
// given).
constexpr std::size_t kBlockMarginBytes = 64;

// Who borrows decoded bytes. Before decoding over bytes handed out by
// streamLend, the reader calls `wait` with the stream position (see
// ArchiveStream::handed) up to which it is about to write over earlier
// bytes; it must return once the borrower is done with every lent byte
// before that position. Null: nobody borrows, or the borrower is always
// done by its next call (a caller that consumes each piece at once).
struct StreamLender {
  void* context;
  void (*wait)(void* context, std::uint64_t through);
};

// Who prepares the window's memory for the decoder: `firstUse` is called
// before a block is decoded into window bytes [offset, offset + bytes) that
// no block has used since the window was allocated, `gone` before the window
// is freed. The launcher has a thread fault the window's pages in ahead of
// the decoder, so that the decoder does not take the first touch of each
// page itself (a page fault each, 2^15 of them for a 128 MiB window; what
// that costs a start: docs/performance.md). Null: nothing is prepared.
struct StreamWindowHooks {
  void* context;
  void (*firstUse)(void* context, unsigned char* window, std::size_t windowBytes, std::size_t offset,
                   std::size_t bytes);
  void (*gone)(void* context, unsigned char* window);
};

// Who decodes data frames ahead of the reader, elsewhere (the launcher has
// threads decode several frames at once, each into memory of its own). At
// the start of every data frame, `begin` is asked whether the frame at input
// position `inputPos` (to be stream position `streamPos` onward) is one it
// decodes; if so it fills `*frame`, and the reader then hands out that
// frame's bytes from there instead of decoding it, asking `await` for more
// as it needs them. `await` returns once more than `have` of the frame's
// bytes are ready, with their count; or `have` when the frame's decoding
// failed there, with zstd's error in `*error` (the bytes before a failure are
// handed out first, as when the reader decodes the frame itself). A frame's
// last block is ready only with its checksum checked. Bytes of such a frame
// are lent as the window's are: `begin` gives memory back only once the
// lender's wait says so. `end` is called when the reader closes. Null: the
// reader decodes every frame itself.
struct StreamAheadFrame {
  const unsigned char* bytes;  // the frame's decoded bytes (as many as are ready)
  std::uint64_t contentBytes;  // all it holds once decoded
  std::uint64_t inputEnd;      // the input position after the frame
};
struct StreamAhead {
  void* context;
  bool (*begin)(void* context, std::uint64_t inputPos, std::uint64_t streamPos, StreamAheadFrame* frame);
  std::uint64_t (*await)(void* context, std::uint64_t have, std::size_t* error);
  void (*end)(void* context);
};

struct ArchiveStream {
  ZSTD_inBuffer in;        // the compressed span and how much of it the decoder took
  ZSTD_DCtx* context;      // library defaults: no dictionary; the reader checks the window
  std::size_t lastResult;  // what the last decoder call returned: an error, 0 after a
                           // frame's end, else more is due (kept so that a reader can
                           // say why a read failed)
  // The window (heap, allocated at the first data frame and grown when a
  // frame needs more): windowBytes bytes, the next block going to writeAt.
  unsigned char* window;
  std::size_t windowBytes;
  std::size_t writeAt;
  std::size_t blockRoom;  // the current frame's room per block
  bool inFrame;           // a frame has begun and not ended
  // Decoded bytes not handed out yet: pendingBytes of them at pending (in
  // the window, or in a frame decoded ahead).
  const unsigned char* pending;
  std::size_t pendingBytes;
  // Stream positions: bytes decoded and bytes handed out (read, skipped or
  // lent) since the stream was opened. The stream positions of the current
  // cycle of the window (the one that began at its front last) and of the
  // cycle before it, whose bytes the decoder writes over; ~0 for none.
  std::uint64_t decoded;
  std::uint64_t handed;
  std::uint64_t cycleStart;
  std::uint64_t previousCycleStart;
  bool firstCycle;  // no block has gone to the window's front again since it was allocated
  StreamLender lender;
  StreamWindowHooks windowHooks;
  StreamAhead ahead;
  // The frame decoded ahead that is being handed out, and how many of its
  // bytes have been.
  bool inAhead;
  StreamAheadFrame aheadFrame;
  std::uint64_t aheadTaken;
};

// Allocates the decompression context and points the input at the span
// (the window comes with the first data frame): kOk, or kNoMemory, on which
// nothing needs releasing.
Code streamOpen(ArchiveStream& s, const void* span, std::uint64_t spanBytes);

// Copies exactly `count` next decoded bytes to `dest`, or returns false when
// they cannot be had (a zstd error, a frame that declares a window above
// kMaxWindowBytes (attached_format.h), no memory for the window, or input used up while more
// is wanted). A request for 0 bytes returns true and calls nothing.
bool streamRead(ArchiveStream& s, void* dest, std::uint64_t count);

// Passes over exactly `count` next decoded bytes without copying them; with
// `crc` given, their CRC-32 is carried on from its value. False as for
// streamRead.
bool streamSkip(ArchiveStream& s, std::uint64_t count, std::uint32_t* crc);

// Lends the next decoded bytes where they lie in the window: at least one
// and at most `most` (which is not 0), or 0 when none can be had (as for
// streamRead). They stay there, unchanged, until the lender's wait has
// been called with a position beyond theirs; the first of them is at
// stream position `handed` as it stood before the call.
std::size_t streamLend(ArchiveStream& s, std::uint64_t most, const unsigned char** bytes);

// No decoded byte is pending and the decoder stands between frames (or has
// not begun).
bool streamAtFrameBoundary(const ArchiveStream& s);

// Moves the input to `inputPos` (a frame's start) and drops the frame being
// decoded and its pending bytes; what was lent stays where it is.
void streamRestartAt(ArchiveStream& s, std::uint64_t inputPos);

// Frees the context, then the window.
void streamClose(ArchiveStream& s);

}  // namespace format
