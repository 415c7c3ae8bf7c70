// The extraction's writer and its ring of messages (see write_pipeline.h).
#include "archive/writing/write_pipeline.h"

#include <windows.h>

#include <cstring>

#include "archive/writing/closing_threads.h"
#include "archive/writing/directories.h"
#include "archive/writing/target_files.h"
#include "base/bounded_text.h"
#include "base/extraction_progress.h"
#include "base/fatal.h"
#include "base/own_process.h"
#include "format/attached_format.h"

namespace launcher {

namespace {
// The writer makes directories, which may load shell32 for "{HOME}": it
// gets the stack a main thread has (reserved, not committed).
constexpr SIZE_T kWriterStackBytes = 1 << 20;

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
constexpr std::size_t kAlign = 8;
static_assert(kMessageRingBytes % kAlign == 0, "padding always has room for its head");
static_assert(sizeof(MessageHead) + sizeof(FileHead) + kPathUnits * sizeof(wchar_t) + kAlign <= kMessageRingBytes / 4,
              "the ring holds several new files' messages with the longest path");

std::size_t aligned(std::size_t bytes) { return (bytes + kAlign - 1) & ~(kAlign - 1); }

alignas(kAlign) unsigned char gRing[kMessageRingBytes];

// Ring positions count bytes since the start; a position's place in the
// ring is the count modulo its size. Under gRingLock when the writer runs.
SRWLOCK gRingLock = SRWLOCK_INIT;
CONDITION_VARIABLE gPublishedMore = CONDITION_VARIABLE_INIT;
CONDITION_VARIABLE gConsumedMore = CONDITION_VARIABLE_INIT;
// The two the writer moves are also read without the lock (shared()): they
// only grow, so a value read late only makes the main thread look again.
std::uint64_t gPublished = 0;         // ring bytes handed to the writer
volatile LONG64 gConsumed = 0;        // ring bytes the writer is done with
volatile LONG64 gWrittenThrough = 0;  // the stream position after the last piece written
bool gWriterWaits = false;            // the writer sleeps on gPublishedMore
bool gMainWaits = false;              // the main thread sleeps on gConsumedMore

std::uint64_t shared(volatile LONG64& value) {
  return static_cast<std::uint64_t>(InterlockedCompareExchange64(&value, 0, 0));
}
void setShared(volatile LONG64& value, std::uint64_t to) { InterlockedExchange64(&value, static_cast<LONG64>(to)); }

// Main thread only.
bool gStarted = false;   // the first file was begun: the writer is decided
bool gThreaded = false;  // a writer thread runs
DWORD gMainThread = 0;
std::uint64_t gFilled = 0;       // ring bytes the main thread has written (from gPublished on: not handed yet)
std::uint64_t gLentThrough = 0;  // the stream position after the last piece handed over
std::size_t gBatchBytes = 0;     // piece bytes since the last hand-over
std::uint32_t gBatchFiles = 0;   // files since the last hand-over
std::uint64_t gLastPiece = ~0ull;  // the ring position of the last piece, while it may still grow

// The writer's (the main thread's when there is no writer thread).
HANDLE gFile = INVALID_HANDLE_VALUE;
wchar_t gFilePath[kPathUnits];
std::uint64_t gFileLeft = 0;
std::uint32_t gFileStored = 0;
std::uint32_t gFileCrc = 0;

unsigned char* at(std::uint64_t position) { return gRing + position % kMessageRingBytes; }

void finishFile() {
  if (gFileStored != 0 && format::storedChecksum(gFileCrc) != gFileStored) {
    fatalError("Error, couldn't decode attached data.");
  }
  closeWrittenFile(gFile);
  gFile = INVALID_HANDLE_VALUE;
}

void startFile(const FileHead& head, const wchar_t* path) {
  copyWide(gFilePath, kPathUnits, path);
  ensureParentDirectories(gFilePath);
  gFile = openTargetFile(gFilePath);
  if (gFile == INVALID_HANDLE_VALUE) fatalOpenFailed(gFilePath);
  gFileLeft = head.size;
  gFileStored = head.storedChecksum;
  gFileCrc = 0;
  if (gFileLeft == 0) finishFile();
}

// The one place where contents reach the disk.
void writeContents(const unsigned char* bytes, std::uint64_t count) {
  DWORD written = 0;
  if (!WriteFile(gFile, bytes, static_cast<DWORD>(count), &written, nullptr)) {
    fatalErrorCode("Error, couldn't unpack file to target path.", lastError());
  }
  if (gFileStored != 0) gFileCrc = format::crc32Update(gFileCrc, bytes, static_cast<std::size_t>(count));
  progressWritten(count);
  gFileLeft -= count;
  if (gFileLeft == 0) finishFile();
}

// The ring position after the message at `position`.
std::uint64_t messageEnd(std::uint64_t position) {
  MessageHead head;
  std::memcpy(&head, at(position), sizeof head);
  return position + sizeof head + aligned(head.bytes);
}

// Does the message at ring position `position`; returns the position after
// it, and the stream position after its piece in `*writtenThrough`.
std::uint64_t writeMessage(std::uint64_t position, std::uint64_t* writtenThrough) {
  MessageHead head;
  std::memcpy(&head, at(position), sizeof head);
  const unsigned char* payload = at(position) + sizeof head;
  if (head.kind == kNewFile) {
    FileHead file;
    std::memcpy(&file, payload, sizeof file);
    startFile(file, reinterpret_cast<const wchar_t*>(payload + sizeof file));
  } else if (head.kind == kPiece) {
    Piece piece;
    std::memcpy(&piece, payload, sizeof piece);
    writeContents(piece.bytes, piece.count);
    *writtenThrough = piece.position + piece.count;
  }
  return position + sizeof head + aligned(head.bytes);
}

// The writer's thread: every message handed over, in order; each one's
// ring bytes (and the window bytes of its piece) given back once done.
DWORD WINAPI writeMessages(void*) {
  AcquireSRWLockExclusive(&gRingLock);
  for (;;) {
    while (shared(gConsumed) == gPublished) {
      gWriterWaits = true;
      SleepConditionVariableSRW(&gPublishedMore, &gRingLock, INFINITE, 0);
      gWriterWaits = false;
    }
    std::uint64_t position = shared(gConsumed);
    const std::uint64_t end = gPublished;
    std::uint64_t writtenThrough = shared(gWrittenThrough);
    ReleaseSRWLockExclusive(&gRingLock);
    while (position != end) {
      position = writeMessage(position, &writtenThrough);
      AcquireSRWLockExclusive(&gRingLock);
      setShared(gConsumed, position);
      setShared(gWrittenThrough, writtenThrough);
      const bool wake = gMainWaits;
      ReleaseSRWLockExclusive(&gRingLock);
      if (wake) WakeConditionVariable(&gConsumedMore);
    }
    AcquireSRWLockExclusive(&gRingLock);
  }
}

// Main thread: hands every message written so far to the writer.
void publish() {
  gBatchBytes = 0;
  gBatchFiles = 0;
  gLastPiece = ~0ull;
  if (gFilled == gPublished) return;
  if (!gThreaded) {
    // A failure met here is reported from inside this loop: its report
    // (beforeFatal) must not go on with the messages after it.
    static bool writing = false;
    if (writing) return;
    writing = true;
    while (gPublished != gFilled) {
      const std::uint64_t position = gPublished;
      std::uint64_t writtenThrough = shared(gWrittenThrough);
      gPublished = messageEnd(position);
      writeMessage(position, &writtenThrough);
      setShared(gConsumed, gPublished);
      setShared(gWrittenThrough, writtenThrough);
    }
    writing = false;
    return;
  }
  AcquireSRWLockExclusive(&gRingLock);
  gPublished = gFilled;
  const bool wake = gWriterWaits;
  ReleaseSRWLockExclusive(&gRingLock);
  if (wake) WakeConditionVariable(&gPublishedMore);
}

// Main thread: sleeps until `done` holds of what the writer has given back.
template <typename Done>
void awaitWriter(Done done) {
  if (!gThreaded) return;  // publish() did the writing
  AcquireSRWLockExclusive(&gRingLock);
  while (!done()) {
    gMainWaits = true;
    SleepConditionVariableSRW(&gConsumedMore, &gRingLock, INFINITE, 0);
    gMainWaits = false;
  }
  ReleaseSRWLockExclusive(&gRingLock);
}

// Main thread: waits until the writer has done every message handed over.
void drain() {
  awaitWriter([] { return shared(gConsumed) == gPublished; });
}

// Main thread: room for a message of `bytes` (aligned) at gFilled, after
// padding to the ring's end when it would not fit before it.
unsigned char* room(std::size_t bytes) {
  const std::size_t tail = kMessageRingBytes - static_cast<std::size_t>(gFilled % kMessageRingBytes);
  const std::size_t needed = tail < bytes ? tail + bytes : bytes;
  if (gFilled + needed - shared(gConsumed) > kMessageRingBytes) {
    publish();
    awaitWriter([needed] { return gFilled + needed - shared(gConsumed) <= kMessageRingBytes; });
  }
  if (tail < bytes) {
    const MessageHead padding = {kPadding, static_cast<std::uint32_t>(tail - sizeof(MessageHead))};
    std::memcpy(at(gFilled), &padding, sizeof padding);
    gFilled += tail;
  }
  return at(gFilled);
}

// Before any report: the main thread's own failure waits for the files
// handed before it (a failure of the writer's ends the process first).
void beforeFatal() {
  if (GetCurrentThreadId() != gMainThread) return;
  publish();
  drain();
}

void start() {
  gStarted = true;
  gMainThread = GetCurrentThreadId();
  setFatalPrelude(beforeFatal);
  if (!moreThanOneProcessor() || !startClosingThreads()) return;
  const HANDLE writer =
      CreateThread(nullptr, kWriterStackBytes, writeMessages, nullptr, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (writer == nullptr) return;  // the closing threads still take the closes
  CloseHandle(writer);            // it runs until the process ends
  gThreaded = true;
}
}  // namespace

void pipelineBeginFile(const wchar_t* path, std::uint64_t size, std::uint32_t storedChecksum) {
  if (!gStarted) start();
  const std::size_t pathUnits = wideLength(path) + 1;
  const std::size_t payload = sizeof(FileHead) + pathUnits * sizeof(wchar_t);
  const std::size_t bytes = sizeof(MessageHead) + aligned(payload);
  unsigned char* message = room(bytes);
  const MessageHead head = {kNewFile, static_cast<std::uint32_t>(payload)};
  const FileHead file = {size, storedChecksum, static_cast<std::uint32_t>(pathUnits)};
  std::memcpy(message, &head, sizeof head);
  std::memcpy(message + sizeof head, &file, sizeof file);
  std::memcpy(message + sizeof head + sizeof file, path, pathUnits * sizeof(wchar_t));
  gFilled += bytes;
  gLastPiece = ~0ull;
  if (++gBatchFiles >= kBatchFiles) publish();
}

void pipelineContents(const unsigned char* bytes, std::size_t count, std::uint64_t position) {
  gLentThrough = position + count;
  gBatchBytes += count;
  Piece last;
  if (gLastPiece != ~0ull) std::memcpy(&last, at(gLastPiece) + sizeof(MessageHead), sizeof last);
  if (gLastPiece != ~0ull && last.bytes + last.count == bytes && last.position + last.count == position) {
    // Right behind the last piece in the window and in the stream: one write.
    last.count += count;
    std::memcpy(at(gLastPiece) + sizeof(MessageHead), &last, sizeof last);
  } else {
    constexpr std::size_t kBytes = sizeof(MessageHead) + sizeof(Piece);
    unsigned char* message = room(kBytes);
    const MessageHead head = {kPiece, static_cast<std::uint32_t>(sizeof(Piece))};
    const Piece piece = {bytes, count, position};
    std::memcpy(message, &head, sizeof head);
    std::memcpy(message + sizeof head, &piece, sizeof piece);
    gLastPiece = gFilled;
    gFilled += kBytes;
  }
  if (gBatchBytes >= kBatchBytes) publish();
}

void pipelineFlush() { publish(); }

void pipelineAwaitRelease(std::uint64_t through) {
  const std::uint64_t needed = through < gLentThrough ? through : gLentThrough;
  if (shared(gWrittenThrough) >= needed) return;
  publish();
  awaitWriter([needed] { return shared(gWrittenThrough) >= needed; });
}

void pipelineFinish() {
  if (!gStarted) return;
  publish();
  drain();
  waitForCloses();
}

}  // namespace launcher
