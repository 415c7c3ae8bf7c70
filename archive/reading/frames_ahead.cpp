// Frames decoded side by side (see frames_ahead.h). Portable: the threads
// are base/threads.h's, the decoding zstd's.
#define ZSTD_STATIC_LINKING_ONLY  // the frame header and the bufferless calls
#include "archive/reading/frames_ahead.h"

#include <cstdlib>

#include <zstd.h>
#include <zstd_errors.h>

#include "format/attached_format.h"
#include "format/record_table.h"
#include "format/table_walk.h"

namespace launcher {

namespace {
// A decoding thread only calls zstd: a small stack.
constexpr std::size_t kDecoderStackBytes = 256 << 10;

std::size_t errorCode(ZSTD_ErrorCode code) { return static_cast<std::size_t>(-static_cast<std::ptrdiff_t>(code)); }

void publish(AheadSlot& slot, std::uint64_t ready, bool stopped, std::size_t error) {
  FramesAhead& a = *slot.owner;
  acquire(&a.lock);
  slot.ready = ready;
  slot.stopped = stopped;
  slot.error = error;
  release(&a.lock);
  wakeAll(&a.progress);
}

// Decodes the slot's frame block by block, making each block's bytes
// ready once the next block shows that the frame goes on (the last one once
// the frame's checksum holds), as the stream hands out the blocks it
// decodes itself. Returns zstd's error, 0 at the frame's end.
std::size_t decodeFrame(AheadSlot& slot, ZSTD_DCtx* context) {
  if (context == nullptr) return errorCode(ZSTD_error_memory_allocation);
  ZSTD_frameHeader header;
  const std::size_t got = ZSTD_getFrameHeader(&header, slot.input, slot.inputBytes);
  if (ZSTD_isError(got)) return got;
  if (got != 0) return errorCode(ZSTD_error_srcSize_wrong);
  if (header.windowSize > format::kMaxWindowBytes) return errorCode(ZSTD_error_frameParameter_windowTooLarge);
  ZSTD_decompressBegin(context);
  std::size_t at = 0;
  std::uint64_t made = 0;   // decoded bytes in memory
  std::uint64_t shown = 0;  // of those, ready: all but the last block's
  for (;;) {
    const std::size_t due = ZSTD_nextSrcSizeToDecompress(context);
    if (due == 0) break;
    if (slot.inputBytes - at < due) return errorCode(ZSTD_error_srcSize_wrong);
    const ZSTD_nextInputType_e kind = ZSTD_nextInputType(context);
    const bool block = kind == ZSTDnit_block || kind == ZSTDnit_lastBlock;
    const std::size_t room = block ? static_cast<std::size_t>(slot.contentBytes - made) : 0;
    const std::size_t n =
        ZSTD_decompressContinue(context, block ? slot.memory + made : nullptr, room, slot.input + at, due);
    if (ZSTD_isError(n)) {
      // A block that fails still leaves every block before it to be read.
      if (block && made != shown) publish(slot, made, false, 0);
      return n;
    }
    at += due;
    if (n != 0) {
      if (made != shown) publish(slot, made, false, 0);  // the block before this one: the frame went on
      shown = made;
      made += n;
    }
    FramesAhead& a = *slot.owner;
    acquire(&a.lock);
    if (!slot.cancel && made < slot.contentBytes && made >= slot.limit) {
      // The frame's last file to write ends in what was decoded: all of it
      // is ready (the cursor leaves the frame there, as it does when it
      // decodes the frame itself), and the decoding waits in case the
      // cursor wants more after all.
      slot.ready = made;
      shown = made;
      wakeAll(&a.progress);
      while (!slot.cancel && made >= slot.limit) waitOn(&a.job, &a.lock);
    }
    const bool cancel = slot.cancel;
    release(&a.lock);
    if (cancel) return errorCode(ZSTD_error_GENERIC);
  }
  if (made != slot.contentBytes) return errorCode(ZSTD_error_corruption_detected);
  publish(slot, made, true, 0);
  return 0;
}

void decodeFrames(void* parameter) {
  AheadSlot& slot = *static_cast<AheadSlot*>(parameter);
  FramesAhead& a = *slot.owner;
  ZSTD_DCtx* const context = ZSTD_createDCtx();
  for (;;) {
    acquire(&a.lock);
    while (!slot.job) waitOn(&a.job, &a.lock);
    slot.job = false;
    release(&a.lock);
    const std::size_t error = decodeFrame(slot, context);
    if (error != 0) {
      acquire(&a.lock);
      const std::uint64_t ready = slot.ready;
      release(&a.lock);
      publish(slot, ready, true, error);
    }
  }
}

// The next frame to decode that a record table announces, from walkAt,
// into `held`, with the bytes it is decoded up to; frames with no file to
// write passed over. False (and the walk is over) where there is none, or
// the memory can't hold it; false with the walk to go on later while a
// table's verdict is not known, unless `wait` says to wait for it.
bool walkOn(FramesAhead& a, bool wait) {
  while (!a.walkOver) {
    a.walkOver = true;
    if (a.walkAt >= a.spanBytes) return false;
    const unsigned char* at = a.span + a.walkAt;
    const std::uint64_t available = a.spanBytes - a.walkAt;
    format::RecordTable table;
    if (format::readRecordTable(at, available, &table) != format::kOk) return false;
    if (format::checkTableFrameQuickly(table, at + table.frameBytes, available - table.frameBytes, a.attachedBytes) !=
        format::kOk) {
      return false;
    }
    const std::uint64_t next = a.walkAt + table.frameBytes + table.dataFrameBytes;
    std::uint64_t limit = table.archiveBytes;
    if (a.verdicts.verdict != nullptr && table.piece && table.pieceOffset != 0) {
      // A later piece of a record in pieces: the cursor takes the record as
      // one file, as the verdict of its first piece said.
      if (a.piecesStepped) {
        a.walkAt = next;
        a.walkOver = table.endsArchive;
        continue;
      }
    } else if (a.verdicts.verdict != nullptr) {
      format::TableVerdict verdict;
      if (!a.verdicts.verdict(a.verdicts.context, a.walkAt, wait, &verdict)) {
        a.walkOver = wait;  // a table nobody checks ahead (or not yet)
        return false;
      }
      a.piecesStepped = table.piece && verdict.firstDiffering >= table.count;
      if (verdict.firstDiffering >= table.count) {  // the cursor steps over it
        a.walkAt = next;
        a.walkOver = table.endsArchive;
        continue;
      }
      if (verdict.lastDiffering + 1 < table.count &&
          !format::recordBytesThrough(table, verdict.lastDiffering, &limit)) {
        limit = table.archiveBytes;
      }
    }
    if (table.archiveBytes > a.memoryLimit || table.archiveBytes == 0) return false;
    a.heldPos = a.walkAt + table.frameBytes;
    a.heldBytes = table.dataFrameBytes;
    a.heldContent = table.archiveBytes;
    a.heldLimit = limit;
    a.held = true;
    a.walkAt = next;
    a.walkOver = table.endsArchive;
    return true;
  }
  return false;
}

// On an update the cursor may step over frames (all their files in place)
// before the walk has had their tables' verdicts: the walk goes on from the
// table of the frame at `inputPos`, which the cursor has reached.
void catchUp(FramesAhead& a, std::uint64_t inputPos) {
  // Where the cursor went on inside a record in pieces, it decodes that
  // record: its later pieces are not passed over.
  if (!a.held && !a.walkOver && a.walkAt < inputPos) a.piecesStepped = false;
  while (!a.held && !a.walkOver && a.walkAt < inputPos && a.walkAt < a.spanBytes) {
    format::RecordTable table;
    if (format::readRecordTable(a.span + a.walkAt, a.spanBytes - a.walkAt, &table) != format::kOk ||
        table.frameBytes + table.dataFrameBytes > a.spanBytes - a.walkAt) {
      a.walkOver = true;
      return;
    }
    if (a.walkAt + table.frameBytes >= inputPos) return;
    a.walkAt += table.frameBytes + table.dataFrameBytes;
  }
}

// Whether the slot's thread has stopped decoding its frame (its memory is
// then the main thread's alone).
bool stoppedOf(FramesAhead& a, AheadSlot& slot) {
  acquire(&a.lock);
  const bool stopped = slot.stopped;
  release(&a.lock);
  return stopped;
}

void giveBackMemory(FramesAhead& a, AheadSlot& slot) {
  std::free(slot.memory);
  slot.memory = nullptr;
  a.memoryTaken -= slot.capacity;
  slot.capacity = 0;
}

// Memory for `bytes` in a free slot, within the limit: the slot's own when
// it is large enough, else new (other free slots' memory given back first
// when the limit asks for it).
bool takeMemory(FramesAhead& a, AheadSlot& slot, std::uint64_t bytes) {
  if (slot.capacity >= bytes) return true;
  for (unsigned i = 0; i < a.slotCount && a.memoryTaken - slot.capacity + bytes > a.memoryLimit; ++i) {
    if (&a.slots[i] != &slot && a.slots[i].state == kSlotFree) giveBackMemory(a, a.slots[i]);
  }
  if (a.memoryTaken - slot.capacity + bytes > a.memoryLimit) return false;
  giveBackMemory(a, slot);
  slot.memory = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(bytes)));
  if (slot.memory == nullptr) return false;
  slot.capacity = bytes;
  a.memoryTaken += bytes;
  return true;
}

AheadSlot* freeSlotFor(FramesAhead& a, std::uint64_t bytes) {
  for (unsigned i = 0; i < a.slotCount; ++i) {
    AheadSlot& slot = a.slots[i];
    if (slot.state == kSlotFree && !slot.dead && takeMemory(a, slot, bytes)) return &slot;
  }
  return nullptr;
}

// Gives back the memory of frames the writer is done with, and hands the
// next frames to free slots. With `wait`, when no slot is free for the next
// frame, waits for the writer to give back the frame read longest ago (and
// for the next table's verdict).
void topUp(FramesAhead& a, bool wait) {
  for (unsigned i = 0; i < a.slotCount; ++i) {
    AheadSlot& slot = a.slots[i];
    if (slot.state == kSlotRead && a.release.released(a.release.context, slot.streamEnd) && stoppedOf(a, slot)) {
      slot.state = kSlotFree;
    }
  }
  for (;;) {
    if (!a.held && !walkOn(a, wait)) return;
    AheadSlot* slot = freeSlotFor(a, a.heldContent);
    if (slot == nullptr && wait) {
      AheadSlot* oldest = nullptr;
      for (unsigned i = 0; i < a.slotCount; ++i) {
        AheadSlot& s = a.slots[i];
        if (s.state == kSlotRead && (oldest == nullptr || s.streamEnd < oldest->streamEnd)) oldest = &s;
      }
      if (oldest == nullptr) return;
      a.release.await(a.release.context, oldest->streamEnd);
      acquire(&a.lock);
      while (!oldest->stopped) waitOn(&a.progress, &a.lock);  // a frame left early stops at its next block
      release(&a.lock);
      oldest->state = kSlotFree;
      continue;
    }
    if (slot == nullptr) return;
    if (!threadStarted(slot->thread) && !startThread(&slot->thread, kDecoderStackBytes, decodeFrames, slot)) {
      slot->dead = true;  // the frame waits for another slot
      giveBackMemory(a, *slot);
      continue;
    }
    a.held = false;
    slot->state = kSlotDecoding;
    slot->inputPos = a.heldPos;
    slot->inputEnd = a.heldPos + a.heldBytes;
    acquire(&a.lock);
    slot->input = a.span + a.heldPos;
    slot->inputBytes = static_cast<std::size_t>(a.heldBytes);
    slot->contentBytes = a.heldContent;
    slot->ready = 0;
    slot->stopped = false;
    slot->error = 0;
    slot->cancel = false;
    slot->limit = a.heldLimit;
    slot->job = true;
    release(&a.lock);
    wakeAll(&a.job);
    wait = false;  // one frame handed over is progress enough
  }
}

// The cursor went elsewhere (it stepped over frames whose files another
// start wrote meanwhile): no frame is decoded ahead any more, and the ones
// being decoded stop.
void turnOff(FramesAhead& a) {
  a.off = true;
  a.walkOver = true;
  a.held = false;
  acquire(&a.lock);
  for (unsigned i = 0; i < a.slotCount; ++i) a.slots[i].cancel = true;
  release(&a.lock);
  wakeAll(&a.job);  // a decoding that waits at its frame's last file to write
}

// The stream asks for the next frame only once it has handed out every
// byte of the one before (and whatever of them was lent is with the
// writer): only then may that frame's memory go to another, once the
// writer gives it back. A frame the cursor left before its end (after its
// last file to write, at stream position `streamPos`) lent nothing after
// that position, and its decoding stops.
void doneReading(FramesAhead& a, std::uint64_t streamPos) {
  AheadSlot* const slot = a.reading;
  a.reading = nullptr;
  if (slot == nullptr) return;
  slot->state = kSlotRead;
  if (streamPos < slot->streamEnd) slot->streamEnd = streamPos;
  acquire(&a.lock);
  const bool stop = !slot->stopped;
  if (stop) slot->cancel = true;
  release(&a.lock);
  if (stop) wakeAll(&a.job);
}

AheadSlot* decodingAt(FramesAhead& a, std::uint64_t inputPos) {
  for (unsigned i = 0; i < a.slotCount; ++i) {
    if (a.slots[i].state == kSlotDecoding && a.slots[i].inputPos == inputPos) return &a.slots[i];
  }
  return nullptr;
}

bool begin(void* context, std::uint64_t inputPos, std::uint64_t streamPos, format::StreamAheadFrame* frame) {
  FramesAhead& a = *static_cast<FramesAhead*>(context);
  doneReading(a, streamPos);
  if (a.off) return false;
  if (a.verdicts.verdict != nullptr) catchUp(a, inputPos);
  topUp(a, false);
  AheadSlot* found = decodingAt(a, inputPos);
  if (found == nullptr && (a.held ? a.heldPos == inputPos : !a.walkOver)) {
    topUp(a, true);
    found = decodingAt(a, inputPos);
  }
  // The frames are handed out in the walk's order: an earlier one still
  // waiting means the cursor went past it.
  for (unsigned i = 0; found != nullptr && i < a.slotCount; ++i) {
    if (a.slots[i].state == kSlotDecoding && a.slots[i].inputPos < inputPos) found = nullptr;
  }
  if (found == nullptr) {
    turnOff(a);
    return false;
  }
  found->state = kSlotReading;
  found->streamEnd = streamPos + found->contentBytes;
  a.reading = found;
  frame->bytes = found->memory;
  frame->contentBytes = found->contentBytes;
  frame->inputEnd = found->inputEnd;
  return true;
}

std::uint64_t await(void* context, std::uint64_t have, std::size_t* error) {
  FramesAhead& a = *static_cast<FramesAhead*>(context);
  AheadSlot& slot = *a.reading;
  // On an update the verdicts of the tables ahead come in while this frame
  // is read: their frames are handed out as soon as they are known.
  if (a.verdicts.verdict != nullptr) topUp(a, false);
  for (;;) {
    acquire(&a.lock);
    if (slot.ready <= have && have >= slot.limit && slot.limit < slot.contentBytes) {
      slot.limit = slot.contentBytes;  // more than its last file to write after all
      wakeAll(&a.job);
    }
    const bool more = slot.ready > have || slot.stopped;
    if (!more) waitOn(&a.progress, &a.lock);
    const std::uint64_t ready = slot.ready;
    const bool stopped = slot.stopped;
    *error = slot.error;
    release(&a.lock);
    if (ready > have) return ready;
    if (stopped) {
      if (*error == 0) *error = errorCode(ZSTD_error_corruption_detected);
      return have;
    }
    // Woken by another frame's progress: memory the writer gave back
    // meanwhile goes to the next frames.
    topUp(a, false);
  }
}

void end(void* context) {
  FramesAhead& a = *static_cast<FramesAhead*>(context);
  doneReading(a, ~0ull);
  turnOff(a);
  // Memory a thread may still be writing stays; the rest is given back.
  for (unsigned i = 0; i < a.slotCount; ++i) {
    AheadSlot& slot = a.slots[i];
    acquire(&a.lock);
    const bool idle = slot.state == kSlotFree || slot.stopped;
    release(&a.lock);
    if (idle) giveBackMemory(a, slot);
  }
}
}  // namespace

format::StreamAhead decodeFramesAhead(FramesAhead* ahead, const unsigned char* span, std::uint64_t spanBytes,
                                      std::uint64_t attachedBytes, unsigned processors, const AheadRelease& release,
                                      const AheadVerdicts& verdicts) {
  FramesAhead& a = *ahead;
  // One extraction's: its threads and memory can't serve another (a test
  // may extract twice with one object); the cursor then decodes itself.
  if (processors < 2 || a.slotCount != 0) return format::StreamAhead{nullptr, nullptr, nullptr, nullptr};
  a.span = span;
  a.spanBytes = spanBytes;
  a.attachedBytes = attachedBytes;
  a.slotCount = processors < kMostFramesAhead ? processors : kMostFramesAhead;
  a.memoryLimit = processors * kAheadMemoryPerProcessorBytes;
  if (a.memoryLimit > kAheadMemoryBytes) a.memoryLimit = kAheadMemoryBytes;
  a.release = release;
  a.verdicts = verdicts;
  for (unsigned i = 0; i < a.slotCount; ++i) a.slots[i].owner = &a;
  // The first slot's thread at once: on an update no frame may be handed
  // out yet (its table's verdict is still to come), and without a thread
  // the cursor decodes everything itself. The others as frames come.
  if (!startThread(&a.slots[0].thread, kDecoderStackBytes, decodeFrames, &a.slots[0])) {
    a.off = true;
    return format::StreamAhead{nullptr, nullptr, nullptr, nullptr};
  }
  topUp(a, false);
  return format::StreamAhead{&a, begin, await, end};
}

}  // namespace launcher
