// Frames decoded side by side: on a first start with more than one
// processor, threads of their own decode the data frames ahead of the
// record cursor, several at once, each frame into memory of its own, so
// that decoding runs on every processor instead of one (a frame can't refer
// to the ones before it, so any frame decodes without the others). The
// cursor reads each frame's bytes from there as soon as they are decoded,
// in order, and lends them to the writer as it lends the window's
// (format::StreamAhead): the memory of a frame goes to a later one only
// once the writer is done with every byte of it.
//
// On an update or a repair the record tables' verdicts decide which frames
// are decoded (AheadVerdicts, from the tables checked ahead): a frame with
// no file to write is left alone (the cursor steps over it), and the others
// are decoded only up to the end of their last file to write; should the
// cursor want more of such a frame (a record that was not the one its table
// promised), its decoding goes on to the frame's end.
//
// Only frames that a sound record table announces are decoded ahead (the
// table tells where the frame ends and how many bytes it holds), one after
// another from the first; a frame that none announces, or that holds more
// than the memory allows, ends the walk, and the cursor decodes it and
// those after it itself, as on one processor. What a frame's decoding
// finds wrong surfaces only when the cursor reaches that point of the
// frame, as if the cursor had decoded it: the first record that fails is
// the one reported, and nothing after it is started.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/threads.h"
#include "format/frame_step.h"
#include "format/stream_reader.h"

namespace launcher {

// Frames decoded at once: one thread each, at most this many.
constexpr unsigned kMostFramesAhead = 8;
// The memory of all frames decoded ahead together, in bytes: at most this
// per processor the launcher may use, and at most kAheadMemoryBytes in all.
// Two processors get two frames of the packer's default 64 MiB groups, four
// or more get four; a frame larger than the whole is decoded by the cursor
// instead. With the launcher's other memory (the compressed pages being
// read, the writer's ring) a first start stays within 200 MiB on two
// processors and 400 MiB on any.
constexpr std::uint64_t kAheadMemoryPerProcessorBytes = 80ull << 20;
constexpr std::uint64_t kAheadMemoryBytes = 256ull << 20;

// Who is done with lent bytes: whether the writer has given back every byte
// before stream position `through` (a question), and a wait until it has.
struct AheadRelease {
  void* context;
  bool (*released)(void* context, std::uint64_t through);
  void (*await)(void* context, std::uint64_t through);
};

// Which frames an update decodes: the verdict of the record table at span
// position `tablePos` (format::TableVerdict), true once known; with `wait`,
// waited for. Null: every frame is decoded whole (a first start).
struct AheadVerdicts {
  void* context;
  bool (*verdict)(void* context, std::uint64_t tablePos, bool wait, format::TableVerdict* verdict);
};

// One frame's place: free, handed to its thread, being read by the cursor,
// or read and waiting for the writer to give its bytes back.
enum AheadSlotState { kSlotFree = 0, kSlotDecoding, kSlotReading, kSlotRead };

struct FramesAhead;

struct AheadSlot {
  FramesAhead* owner;
  // Set by the main thread under the owner's lock before `job` is set, read
  // by the slot's thread once it takes the job.
  const unsigned char* input;  // the data frame's compressed bytes
  std::size_t inputBytes;
  std::uint64_t contentBytes;
  unsigned char* memory;  // where the decoded bytes go
  bool job;               // a frame to decode was handed over and not yet taken
  // Under the owner's lock: the decoded bytes that may be read, whether the
  // decoding has stopped (at the frame's end, or failing with `error`), and
  // whether it is to stop at the next block (the cursor went elsewhere),
  // and the decoded bytes after which it waits until `limit` is raised (the
  // frame's last file to write ends there; contentBytes for all).
  std::uint64_t ready;
  bool stopped;
  std::size_t error;
  bool cancel;
  std::uint64_t limit;
  // Main thread only.
  AheadSlotState state;
  std::uint64_t capacity;  // of `memory`
  std::uint64_t inputPos;  // the data frame's position in the span
  std::uint64_t inputEnd;
  std::uint64_t streamEnd;  // the stream position after its bytes, once it is read
  bool dead;                // its thread could not be made
  Thread thread;
};

// Everything of the frames decoded ahead for one extraction; all zero until
// decodeFramesAhead. The slots' threads, once made, run until the process
// ends.
struct FramesAhead {
  Lock lock;
  Condition job;       // a slot's job was handed over
  Condition progress;  // a frame's bytes got ready, or its decoding stopped
  AheadSlot slots[kMostFramesAhead];

  // Main thread only.
  const unsigned char* span;
  std::uint64_t spanBytes;
  std::uint64_t attachedBytes;
  unsigned slotCount;
  std::uint64_t memoryLimit;
  std::uint64_t memoryTaken;  // every slot's capacity
  AheadRelease release;
  std::uint64_t walkAt;  // where the next record table is looked for
  bool walkOver;         // no further frame is decoded ahead
  bool piecesStepped;    // on an update: the record in pieces the walk is in is in place
  bool held;             // the walk found the next frame, no slot has taken it yet:
  std::uint64_t heldPos, heldBytes, heldContent, heldLimit;
  AheadVerdicts verdicts;
  bool off;            // the cursor decodes everything itself from here on
  AheadSlot* reading;  // the frame the cursor reads
};

// The stream's hooks for decoding frames ahead of `span` (the compressed
// span the stream reads, `spanBytes` long; `attachedBytes` the whole
// attached data's size, as the record table's frame check takes it), on
// `processors` processors, with `ahead` (all zero) as their state; the
// decoding of the first frames begins at once. Null hooks (the cursor
// decodes everything itself) on one processor, when no thread can be had,
// or for an `ahead` that served an extraction before.
// `verdicts` (null for a first start) chooses the frames and their ends.
format::StreamAhead decodeFramesAhead(FramesAhead* ahead, const unsigned char* span, std::uint64_t spanBytes,
                                      std::uint64_t attachedBytes, unsigned processors, const AheadRelease& release,
                                      const AheadVerdicts& verdicts = AheadVerdicts{nullptr, nullptr});

}  // namespace launcher
