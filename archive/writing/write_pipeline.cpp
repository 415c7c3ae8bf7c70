// The extraction's writer and its ring of messages (see write_pipeline.h).
#include "archive/writing/write_pipeline.h"

#include <cstring>

#include "base/fatal.h"
#include "format/attached_format.h"

namespace launcher {

namespace {
// The writer makes directories, which may load shell32 for "{HOME}": it
// gets the stack a main thread has (reserved, not committed).
constexpr std::size_t kWriterStackBytes = 1 << 20;

// The ring holds messages, each a head and its payload, every head 8-byte
// aligned: a new file (FileHead and the path with its NUL), a piece
// (Piece), or padding up to the ring's end (a message never wraps).
enum MessageKind : std::uint32_t { kNewFile = 1, kPiece = 2, kPadding = 3 };
struct MessageHead {
  std::uint32_t kind;
  std::uint32_t bytes;  // of the payload after the head
};
struct FileHead {
  std::uint64_t size;
  std::uint32_t storedChecksum;
  std::uint32_t pathUnits;  // NUL included
};
struct Piece {
  const unsigned char* bytes;  // in the decoder's window
  std::uint64_t count;
  std::uint64_t position;  // the stream position of bytes[0]
};
static_assert(kMessageRingBytes % kMessageAlign == 0, "padding always has room for its head");
static_assert(sizeof(MessageHead) + sizeof(FileHead) + kPathUnits * sizeof(wchar_t) + kMessageAlign <=
                  kMessageRingBytes / 4,
              "the ring holds several new files' messages with the longest path");

std::size_t aligned(std::size_t bytes) { return (bytes + kMessageAlign - 1) & ~(kMessageAlign - 1); }

unsigned char* at(Writer* w, std::uint64_t position) { return w->ring + position % kMessageRingBytes; }

void finishFile(Writer* w) {
  if (w->fileStored != 0 && format::storedChecksum(w->fileCrc) != w->fileStored) {
    fatalError("Error, couldn't decode attached data.", Failure::kDamaged);
  }
  closeWrittenFile(w->closers, w->file);
  w->file = nullptr;
  progressFileWritten(w->progress);
}

void startFile(Writer* w, const FileHead& head, const wchar_t* path) {
  copyWide(w->filePath, kPathUnits, path);
  ensureParentDirectories(w->directories, w->filePath);
  if (!openTargetFile(w->created, w->filePath, &w->file)) fatalOpenFailed(w->filePath, lastError());
  w->fileLeft = head.size;
  w->fileStored = head.storedChecksum;
  w->fileCrc = 0;
  if (w->fileLeft == 0) finishFile(w);
}

// The one place where contents reach the disk.
void writeContents(Writer* w, const unsigned char* bytes, std::uint64_t count) {
  if (!writeToFile(w->file, bytes, static_cast<std::uint32_t>(count))) {
    fatalErrorCode("Error, couldn't unpack file to target path.", lastError(), Failure::kWrite);
  }
  if (w->fileStored != 0) w->fileCrc = format::crc32Update(w->fileCrc, bytes, static_cast<std::size_t>(count));
  progressWritten(w->progress, count);
  w->fileLeft -= count;
  if (w->fileLeft == 0) finishFile(w);
}

// The ring position after the message at `position`.
std::uint64_t messageEnd(Writer* w, std::uint64_t position) {
  MessageHead head;
  std::memcpy(&head, at(w, position), sizeof head);
  return position + sizeof head + aligned(head.bytes);
}

// Does the message at ring position `position`; returns the position after
// it, and the stream position after its piece in `*writtenThrough`.
std::uint64_t writeMessage(Writer* w, std::uint64_t position, std::uint64_t* writtenThrough) {
  MessageHead head;
  std::memcpy(&head, at(w, position), sizeof head);
  const unsigned char* payload = at(w, position) + sizeof head;
  if (head.kind == kNewFile) {
    FileHead file;
    std::memcpy(&file, payload, sizeof file);
    startFile(w, file, reinterpret_cast<const wchar_t*>(payload + sizeof file));
  } else if (head.kind == kPiece) {
    Piece piece;
    std::memcpy(&piece, payload, sizeof piece);
    writeContents(w, piece.bytes, piece.count);
    *writtenThrough = piece.position + piece.count;
  }
  return position + sizeof head + aligned(head.bytes);
}

// The writer's thread: every message handed over, in order; each one's
// ring bytes (and the window bytes of its piece) given back once done.
void writeMessages(void* context) {
  Writer* const w = static_cast<Writer*>(context);
  acquire(&w->ringLock);
  for (;;) {
    while (atomicLoad(w->consumed) == w->published) {
      w->writerWaits = true;
      waitOn(&w->publishedMore, &w->ringLock);
      w->writerWaits = false;
    }
    std::uint64_t position = atomicLoad(w->consumed);
    const std::uint64_t end = w->published;
    std::uint64_t writtenThrough = atomicLoad(w->writtenThrough);
    release(&w->ringLock);
    while (position != end) {
      position = writeMessage(w, position, &writtenThrough);
      acquire(&w->ringLock);
      atomicStore(w->consumed, position);
      atomicStore(w->writtenThrough, writtenThrough);
      const bool wake = w->mainWaits;
      release(&w->ringLock);
      if (wake) wakeOne(&w->consumedMore);
    }
    acquire(&w->ringLock);
  }
}

// Main thread: hands every message written so far to the writer.
void publish(Writer* w) {
  w->batchBytes = 0;
  w->batchFiles = 0;
  w->pieceOpen = false;
  if (w->filled == w->published) return;
  if (!w->threaded) {
    // A failure met here is reported from inside this loop: its report
    // (beforeFatal) must not go on with the messages after it.
    if (w->writing) return;
    w->writing = true;
    while (w->published != w->filled) {
      const std::uint64_t position = w->published;
      std::uint64_t writtenThrough = atomicLoad(w->writtenThrough);
      w->published = messageEnd(w, position);
      writeMessage(w, position, &writtenThrough);
      atomicStore(w->consumed, w->published);
      atomicStore(w->writtenThrough, writtenThrough);
    }
    w->writing = false;
    return;
  }
  acquire(&w->ringLock);
  w->published = w->filled;
  const bool wake = w->writerWaits;
  release(&w->ringLock);
  if (wake) wakeOne(&w->publishedMore);
}

// Main thread: sleeps until `done` holds of what the writer has given back.
template <typename Done>
void awaitWriter(Writer* w, Done done) {
  if (!w->threaded) return;  // publish() did the writing
  acquire(&w->ringLock);
  while (!done()) {
    w->mainWaits = true;
    waitOn(&w->consumedMore, &w->ringLock);
    w->mainWaits = false;
  }
  release(&w->ringLock);
}

// Main thread: waits until the writer has done every message handed over.
void drain(Writer* w) {
  awaitWriter(w, [w] { return atomicLoad(w->consumed) == w->published; });
}

// Main thread: room for a message of `bytes` (aligned) at `filled`, after
// padding to the ring's end when it would not fit before it.
unsigned char* room(Writer* w, std::size_t bytes) {
  const std::size_t tail = kMessageRingBytes - static_cast<std::size_t>(w->filled % kMessageRingBytes);
  const std::size_t needed = tail < bytes ? tail + bytes : bytes;
  if (w->filled + needed - atomicLoad(w->consumed) > kMessageRingBytes) {
    publish(w);
    awaitWriter(w, [w, needed] { return w->filled + needed - atomicLoad(w->consumed) <= kMessageRingBytes; });
  }
  if (tail < bytes) {
    const MessageHead padding = {kPadding, static_cast<std::uint32_t>(tail - sizeof(MessageHead))};
    std::memcpy(at(w, w->filled), &padding, sizeof padding);
    w->filled += tail;
  }
  return at(w, w->filled);
}

// Before any report: the main thread's own failure waits for the files
// handed before it (a failure of the writer's ends the process first).
void beforeFatal(void* context) {
  Writer* const w = static_cast<Writer*>(context);
  if (currentThreadId() != w->mainThread) return;
  publish(w);
  drain(w);
}

void start(Writer* w) {
  w->started = true;
  w->mainThread = currentThreadId();
  setFatalPrelude(beforeFatal, w);
  if (!w->threads || !startClosingThreads(w->closers)) return;
  if (!startThread(&w->thread, kWriterStackBytes, writeMessages, w))
    return;                  // the closing threads still take the closes
  detachThread(&w->thread);  // it runs until the process ends
  w->threaded = true;
}
}  // namespace

void pipelineBeginFile(Writer* w, const wchar_t* path, std::uint64_t size, std::uint32_t storedChecksum) {
  if (!w->started) start(w);
  const std::size_t pathUnits = wideLength(path) + 1;
  const std::size_t payload = sizeof(FileHead) + pathUnits * sizeof(wchar_t);
  const std::size_t bytes = sizeof(MessageHead) + aligned(payload);
  unsigned char* message = room(w, bytes);
  const MessageHead head = {kNewFile, static_cast<std::uint32_t>(payload)};
  const FileHead file = {size, storedChecksum, static_cast<std::uint32_t>(pathUnits)};
  std::memcpy(message, &head, sizeof head);
  std::memcpy(message + sizeof head, &file, sizeof file);
  std::memcpy(message + sizeof head + sizeof file, path, pathUnits * sizeof(wchar_t));
  w->filled += bytes;
  w->pieceOpen = false;
  if (++w->batchFiles >= kBatchFiles) publish(w);
}

void pipelineContents(Writer* w, const unsigned char* bytes, std::size_t count, std::uint64_t position) {
  w->lentThrough = position + count;
  w->batchBytes += count;
  Piece last;
  if (w->pieceOpen) std::memcpy(&last, at(w, w->lastPiece) + sizeof(MessageHead), sizeof last);
  if (w->pieceOpen && last.bytes + last.count == bytes && last.position + last.count == position) {
    // Right behind the last piece in the window and in the stream: one write.
    last.count += count;
    std::memcpy(at(w, w->lastPiece) + sizeof(MessageHead), &last, sizeof last);
  } else {
    constexpr std::size_t kBytes = sizeof(MessageHead) + sizeof(Piece);
    unsigned char* message = room(w, kBytes);
    const MessageHead head = {kPiece, static_cast<std::uint32_t>(sizeof(Piece))};
    const Piece piece = {bytes, count, position};
    std::memcpy(message, &head, sizeof head);
    std::memcpy(message + sizeof head, &piece, sizeof piece);
    w->pieceOpen = true;
    w->lastPiece = w->filled;
    w->filled += kBytes;
  }
  if (w->batchBytes >= kBatchBytes) publish(w);
}

void pipelineFlush(Writer* w) { publish(w); }

void pipelineAwaitRelease(Writer* w, std::uint64_t through) {
  const std::uint64_t needed = through < w->lentThrough ? through : w->lentThrough;
  if (atomicLoad(w->writtenThrough) >= needed) return;
  publish(w);
  awaitWriter(w, [w, needed] { return atomicLoad(w->writtenThrough) >= needed; });
}

bool pipelineReleased(Writer* w, std::uint64_t through) {
  const std::uint64_t needed = through < w->lentThrough ? through : w->lentThrough;
  return atomicLoad(w->writtenThrough) >= needed;
}

void pipelineFinish(Writer* w) {
  if (!w->started) return;
  publish(w);
  drain(w);
  waitForCloses(w->closers);
}

}  // namespace launcher
