// Exact-amount reads over zstd's bufferless decoder (see stream_reader.h).
#define ZSTD_STATIC_LINKING_ONLY  // the frame header and the bufferless calls
#include "format/stream_reader.h"

#include <cstdlib>
#include <cstring>

#include <zstd_errors.h>

#include "format/attached_format.h"

namespace format {

namespace {
constexpr std::uint64_t kNoCycle = ~0ull;

std::size_t errorCode(ZSTD_ErrorCode code) { return static_cast<std::size_t>(-static_cast<std::ptrdiff_t>(code)); }

// Where the decoder stops for want of input: it has taken every byte, as
// zstd's streaming decoder does when it waits for more, and more is due.
bool inputUsedUp(ArchiveStream& s, std::size_t due) {
  s.in.pos = s.in.size;
  s.lastResult = due;
  return false;
}

void freeWindow(ArchiveStream& s) {
  if (s.window != nullptr && s.windowHooks.gone != nullptr) s.windowHooks.gone(s.windowHooks.context, s.window);
  std::free(s.window);
  s.window = nullptr;
  s.windowBytes = 0;
}

// Before a data frame's first block: a window that holds the frame's
// history and two blocks' room. A block at `writeAt` then writes only over
// bytes decoded more than the frame's history ago, however the cycles fall:
// the block before the last cycle's end began at most one room before it.
bool prepareWindow(ArchiveStream& s, const ZSTD_frameHeader& header) {
  if (header.windowSize > kMaxWindowBytes) {
    s.lastResult = errorCode(ZSTD_error_frameParameter_windowTooLarge);
    return false;
  }
  const std::uint64_t history =
      header.frameContentSize < header.windowSize ? header.frameContentSize : header.windowSize;
  s.blockRoom = header.blockSizeMax + kBlockMarginBytes;
  const std::size_t needed = static_cast<std::size_t>(history) + 2 * s.blockRoom;
  if (s.windowBytes >= needed) return true;
  // A larger window than the last frame's: the borrower gives back every
  // byte first, since all of them move.
  if (s.lender.wait != nullptr && s.handed != 0) s.lender.wait(s.lender.context, s.handed);
  freeWindow(s);
  s.window = static_cast<unsigned char*>(std::malloc(needed));
  s.windowBytes = s.window != nullptr ? needed : 0;
  s.writeAt = 0;
  s.cycleStart = s.decoded;
  s.previousCycleStart = kNoCycle;
  s.firstCycle = true;
  if (s.window == nullptr) {
    s.lastResult = errorCode(ZSTD_error_memory_allocation);
    return false;
  }
  return true;
}

// Where the next block goes: behind the last one, or at the front when its
// room does not fit there; the borrower is first done with what the room
// holds of the cycle before.
unsigned char* blockPlace(ArchiveStream& s) {
  if (s.windowBytes - s.writeAt < s.blockRoom) {
    // The first cycle's end: the rest of the window counts as used too, so
    // that whoever prepares it is done with every byte before the next cycle
    // begins writing where the last cycle's blocks did not reach.
    if (s.firstCycle && s.windowHooks.firstUse != nullptr && s.writeAt < s.windowBytes) {
      s.windowHooks.firstUse(s.windowHooks.context, s.window, s.windowBytes, s.writeAt, s.windowBytes - s.writeAt);
    }
    s.writeAt = 0;
    s.previousCycleStart = s.cycleStart;
    s.cycleStart = s.decoded;
    s.firstCycle = false;
  }
  if (s.firstCycle && s.windowHooks.firstUse != nullptr) {
    s.windowHooks.firstUse(s.windowHooks.context, s.window, s.windowBytes, s.writeAt, s.blockRoom);
  }
  if (s.previousCycleStart != kNoCycle && s.lender.wait != nullptr) {
    std::uint64_t through = s.previousCycleStart + s.writeAt + s.blockRoom;
    if (through > s.cycleStart) through = s.cycleStart;
    s.lender.wait(s.lender.context, through);
  }
  return s.window + s.writeAt;
}

// Hands the decoder its next `due` input bytes, which make no decoded bytes
// (a block's header, the frame's checksum).
bool takeNoBytes(ArchiveStream& s, std::size_t due) {
  const std::size_t taken =
      ZSTD_decompressContinue(s.context, nullptr, 0, static_cast<const unsigned char*>(s.in.src) + s.in.pos, due);
  if (ZSTD_isError(taken)) {
    s.lastResult = taken;
    return false;
  }
  s.in.pos += due;
  return true;
}

// After a frame's last block: its checksum, if it has one, is checked at
// once, so that the last block's bytes are handed out only from a frame
// that holds, and the reader stands between frames as soon as they are
// read (a record table ahead of the next frame may then be stepped over).
bool endFrame(ArchiveStream& s) {
  const std::size_t due = ZSTD_nextSrcSizeToDecompress(s.context);
  if (due != 0 && s.in.size - s.in.pos < due) return inputUsedUp(s, due);
  if (due != 0 && !takeNoBytes(s, due)) return false;
  s.inFrame = false;
  return true;
}

// After a block that is not the frame's last: the next block's header, when
// the input holds it, is read at once (it makes no bytes). When that is the
// frame's empty last block (zstd ends a frame so when its content fills its
// last block exactly), the frame ends with it, as after a last block that
// holds bytes.
bool readNextBlockHeader(ArchiveStream& s) {
  if (ZSTD_nextInputType(s.context) != ZSTDnit_blockHeader) return true;
  const std::size_t due = ZSTD_nextSrcSizeToDecompress(s.context);
  if (s.in.size - s.in.pos < due) return true;  // cut short: the next read says so
  if (!takeNoBytes(s, due)) return false;
  const bool ended = ZSTD_nextInputType(s.context) == ZSTDnit_checksum || ZSTD_nextSrcSizeToDecompress(s.context) == 0;
  return !ended || endFrame(s);
}

// The next bytes of the frame decoded ahead: pending once some are ready;
// false when its decoding failed before them. After its last bytes the
// reader stands behind the frame, as after a frame it decoded itself.
bool takeAhead(ArchiveStream& s) {
  std::size_t error = 0;
  const std::uint64_t ready = s.ahead.await(s.ahead.context, s.aheadTaken, &error);
  if (ready <= s.aheadTaken) {
    s.lastResult = error;
    return false;
  }
  std::uint64_t n = ready - s.aheadTaken;
  if (n > kMaxWindowBytes) n = kMaxWindowBytes;  // one hand-out fits a size_t on every build
  s.pending = s.aheadFrame.bytes + s.aheadTaken;
  s.pendingBytes = static_cast<std::size_t>(n);
  s.aheadTaken += n;
  s.decoded += n;
  if (s.aheadTaken == s.aheadFrame.contentBytes) {
    s.inAhead = false;
    s.inFrame = false;
    s.in.pos = static_cast<std::size_t>(s.aheadFrame.inputEnd);
    s.lastResult = 0;
  }
  return true;
}

// Decodes until some decoded bytes are pending; false when none can be had.
bool decodeMore(ArchiveStream& s) {
  const unsigned char* const input = static_cast<const unsigned char*>(s.in.src);
  for (;;) {
    if (s.inAhead) return takeAhead(s);
    if (!s.inFrame) {
      if (s.in.pos >= s.in.size) return false;  // lastResult tells how the input ended
      ZSTD_frameHeader header;
      const std::size_t got = ZSTD_getFrameHeader(&header, input + s.in.pos, s.in.size - s.in.pos);
      if (ZSTD_isError(got)) {
        s.lastResult = got;
        return false;
      }
      if (got != 0) return inputUsedUp(s, got);  // the header itself is cut short
      if (header.frameType != ZSTD_skippableFrame && s.ahead.begin != nullptr &&
          s.ahead.begin(s.ahead.context, s.in.pos, s.decoded, &s.aheadFrame)) {
        s.inAhead = true;
        s.inFrame = true;
        s.aheadTaken = 0;
        if (s.aheadFrame.contentBytes == 0) {  // nothing to hand out: behind it at once
          s.inAhead = false;
          s.inFrame = false;
          s.in.pos = static_cast<std::size_t>(s.aheadFrame.inputEnd);
        }
        continue;
      }
      if (header.frameType != ZSTD_skippableFrame && !prepareWindow(s, header)) return false;
      ZSTD_decompressBegin(s.context);
      s.inFrame = true;
    }
    const std::size_t due = ZSTD_nextSrcSizeToDecompress(s.context);
    if (due == 0) {  // the frame has ended
      s.inFrame = false;
      s.lastResult = 0;
      continue;
    }
    if (s.in.size - s.in.pos < due) return inputUsedUp(s, due);
    const ZSTD_nextInputType_e kind = ZSTD_nextInputType(s.context);
    unsigned char* place = nullptr;
    std::size_t room = 0;
    if (kind == ZSTDnit_block || kind == ZSTDnit_lastBlock) {
      place = blockPlace(s);
      room = s.blockRoom;
    }
    const std::size_t made = ZSTD_decompressContinue(s.context, place, room, input + s.in.pos, due);
    if (ZSTD_isError(made)) {
      s.lastResult = made;
      return false;
    }
    s.in.pos += due;
    if (kind == ZSTDnit_block && !readNextBlockHeader(s)) return false;
    if (kind == ZSTDnit_lastBlock && !endFrame(s)) return false;
    s.lastResult = ZSTD_nextSrcSizeToDecompress(s.context);
    if (made != 0) {
      s.pending = s.window + s.writeAt;
      s.pendingBytes = made;
      s.writeAt += made;
      s.decoded += made;
      return true;
    }
  }
}

// streamRead, streamSkip and streamLend: the next pending bytes, at most
// `most`, decoding when none are pending. 0 when none can be had.
std::size_t take(ArchiveStream& s, std::uint64_t most, const unsigned char** bytes) {
  if (s.pendingBytes == 0 && !decodeMore(s)) return 0;
  const std::size_t n = most < s.pendingBytes ? static_cast<std::size_t>(most) : s.pendingBytes;
  *bytes = s.pending;
  s.pending += n;
  s.pendingBytes -= n;
  s.handed += n;
  return n;
}

// streamRead and streamSkip: hands `count` decoded bytes to `dest` (a copy),
// to `crc` or to nothing.
bool pass(ArchiveStream& s, unsigned char* dest, std::uint64_t count, std::uint32_t* crc) {
  while (count > 0) {
    const unsigned char* bytes = nullptr;
    const std::size_t n = take(s, count, &bytes);
    if (n == 0) return false;
    if (dest != nullptr) {
      std::memcpy(dest, bytes, n);
      dest += n;
    }
    if (crc != nullptr) *crc = crc32Update(*crc, bytes, n);
    count -= n;
  }
  return true;
}
}  // namespace

Code streamOpen(ArchiveStream& s, const void* span, std::uint64_t spanBytes) {
  s.context = ZSTD_createDCtx();
  if (s.context == nullptr) return kNoMemory;
  s.in.src = span;
  s.in.size = static_cast<std::size_t>(spanBytes);
  s.in.pos = 0;
  s.lastResult = 0;
  s.window = nullptr;
  s.windowBytes = 0;
  s.writeAt = 0;
  s.blockRoom = 0;
  s.inFrame = false;
  s.pending = nullptr;
  s.pendingBytes = 0;
  s.decoded = 0;
  s.handed = 0;
  s.cycleStart = 0;
  s.previousCycleStart = kNoCycle;
  s.firstCycle = false;
  s.lender = StreamLender{nullptr, nullptr};
  s.windowHooks = StreamWindowHooks{nullptr, nullptr, nullptr};
  s.ahead = StreamAhead{nullptr, nullptr, nullptr, nullptr};
  s.inAhead = false;
  s.aheadFrame = StreamAheadFrame{nullptr, 0, 0};
  s.aheadTaken = 0;
  return kOk;
}

bool streamRead(ArchiveStream& s, void* dest, std::uint64_t count) {
  return pass(s, static_cast<unsigned char*>(dest), count, nullptr);
}

bool streamSkip(ArchiveStream& s, std::uint64_t count, std::uint32_t* crc) { return pass(s, nullptr, count, crc); }

std::size_t streamLend(ArchiveStream& s, std::uint64_t most, const unsigned char** bytes) {
  return take(s, most, bytes);
}

bool streamAtFrameBoundary(const ArchiveStream& s) { return s.pendingBytes == 0 && !s.inFrame; }

void streamRestartAt(ArchiveStream& s, std::uint64_t inputPos) {
  s.in.pos = static_cast<std::size_t>(inputPos);
  s.inFrame = false;
  s.inAhead = false;
  s.lastResult = 0;
  s.handed += s.pendingBytes;  // dropped: nobody borrowed them
  s.pendingBytes = 0;
}

void streamClose(ArchiveStream& s) {
  if (s.ahead.end != nullptr) s.ahead.end(s.ahead.context);
  ZSTD_freeDCtx(s.context);
  s.context = nullptr;
  freeWindow(s);
}

}  // namespace format
