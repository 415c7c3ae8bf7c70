// The extraction's writer and its ring (see write_pipeline.h).
#include "archive/write_pipeline.h"

#include <windows.h>

#include <cstring>

#include "archive/closing_threads.h"
#include "archive/directories.h"
#include "archive/target_files.h"
#include "base/bounded_text.h"
#include "base/fatal.h"
#include "base/own_process.h"
#include "format/attached_format.h"

namespace launcher {

namespace {
// The writer makes directories, which may load shell32 for "{HOME}": it
// gets the stack a main thread has (reserved, not committed).
constexpr SIZE_T kWriterStackBytes = 1 << 20;

// A slot holds messages, each a head and its payload, every head 8-byte
// aligned: a new file (FileHead and the path with its NUL), or contents.
enum MessageKind : std::uint32_t { kNewFile = 1, kContents = 2 };
struct MessageHead {
  std::uint32_t kind;
  std::uint32_t bytes;  // of the payload after the head
};
struct FileHead {
  std::uint64_t size;
  std::uint32_t storedChecksum;
  std::uint32_t pathUnits;  // NUL included
};
constexpr std::size_t kAlign = 8;
// Contents go into a slot only with at least this much room left after
// their head: fewer, smaller writes cost more than a new slot.
constexpr std::size_t kLeastContentsRoom = 4096;

std::size_t aligned(std::size_t bytes) { return (bytes + kAlign - 1) & ~(kAlign - 1); }

alignas(kAlign) unsigned char gSlots[kPipelineSlots][kSlotBytes];
std::size_t gSlotBytes[kPipelineSlots];  // filled bytes, set before a slot is published

// The ring's counts, under gRingLock when the writer runs.
SRWLOCK gRingLock = SRWLOCK_INIT;
CONDITION_VARIABLE gPublishedMore = CONDITION_VARIABLE_INIT;
CONDITION_VARIABLE gConsumedMore = CONDITION_VARIABLE_INIT;
std::uint64_t gPublished = 0;  // slots handed to the writer
std::uint64_t gConsumed = 0;   // slots the writer finished

// Main thread only.
bool gStarted = false;        // the first file was begun: the writer is decided
bool gThreaded = false;       // a writer thread runs
DWORD gMainThread = 0;
bool gFilling = false;        // the main thread owns slot gPublished % kPipelineSlots
std::size_t gFillBytes = 0;   // its bytes so far
std::size_t gPendingContents = 0;  // offset of the head reserved by pipelineContentsSpace

// The writer's (the main thread's when there is no writer thread).
HANDLE gFile = INVALID_HANDLE_VALUE;
wchar_t gFilePath[kPathUnits];
std::uint64_t gFileLeft = 0;
std::uint32_t gFileStored = 0;
std::uint32_t gFileCrc = 0;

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
void writeContents(const unsigned char* bytes, std::size_t count) {
  DWORD written = 0;
  if (!WriteFile(gFile, bytes, static_cast<DWORD>(count), &written, nullptr)) {
    fatalErrorCode("Error, couldn't unpack file to target path.", lastError());
  }
  if (gFileStored != 0) gFileCrc = format::crc32Update(gFileCrc, bytes, count);
  gFileLeft -= count;
  if (gFileLeft == 0) finishFile();
}

void writeSlot(std::size_t slot) {
  const unsigned char* const base = gSlots[slot];
  const std::size_t end = gSlotBytes[slot];
  for (std::size_t at = 0; at < end;) {
    MessageHead head;
    std::memcpy(&head, base + at, sizeof head);
    const unsigned char* payload = base + at + sizeof head;
    if (head.kind == kNewFile) {
      FileHead file;
      std::memcpy(&file, payload, sizeof file);
      startFile(file, reinterpret_cast<const wchar_t*>(payload + sizeof file));
    } else {
      writeContents(payload, head.bytes);
    }
    at += sizeof head + aligned(head.bytes);
  }
}

DWORD WINAPI writeSlots(void*) {
  AcquireSRWLockExclusive(&gRingLock);
  for (;;) {
    while (gConsumed == gPublished) SleepConditionVariableSRW(&gPublishedMore, &gRingLock, INFINITE, 0);
    const std::size_t slot = static_cast<std::size_t>(gConsumed % kPipelineSlots);
    ReleaseSRWLockExclusive(&gRingLock);
    writeSlot(slot);
    AcquireSRWLockExclusive(&gRingLock);
    ++gConsumed;
    WakeConditionVariable(&gConsumedMore);
  }
}

// Main thread: hands the slot being filled to the writer.
void publish() {
  if (!gFilling || gFillBytes == 0) return;
  const std::size_t slot = static_cast<std::size_t>(gPublished % kPipelineSlots);
  gSlotBytes[slot] = gFillBytes;
  gFilling = false;
  if (!gThreaded) {
    writeSlot(slot);
    ++gPublished;
    ++gConsumed;
    return;
  }
  AcquireSRWLockExclusive(&gRingLock);
  ++gPublished;
  ReleaseSRWLockExclusive(&gRingLock);
  WakeConditionVariable(&gPublishedMore);
}

// Main thread: waits until the writer has finished every slot published.
void drain() {
  if (!gThreaded) return;
  AcquireSRWLockExclusive(&gRingLock);
  while (gConsumed != gPublished) SleepConditionVariableSRW(&gConsumedMore, &gRingLock, INFINITE, 0);
  ReleaseSRWLockExclusive(&gRingLock);
}

// Main thread: a slot with at least `bytes` free, the current one or the next.
unsigned char* room(std::size_t bytes) {
  if (gFilling && kSlotBytes - gFillBytes < bytes) publish();
  if (!gFilling) {
    if (gThreaded) {
      AcquireSRWLockExclusive(&gRingLock);
      while (gPublished - gConsumed == kPipelineSlots) {
        SleepConditionVariableSRW(&gConsumedMore, &gRingLock, INFINITE, 0);
      }
      ReleaseSRWLockExclusive(&gRingLock);
    }
    gFilling = true;
    gFillBytes = 0;
  }
  return gSlots[gPublished % kPipelineSlots] + gFillBytes;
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
      CreateThread(nullptr, kWriterStackBytes, writeSlots, nullptr, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (writer == nullptr) return;  // the closing threads still take the closes
  CloseHandle(writer);            // it runs until the process ends
  gThreaded = true;
}
}  // namespace

void pipelineBeginFile(const wchar_t* path, std::uint64_t size, std::uint32_t storedChecksum) {
  if (!gStarted) start();
  const std::size_t pathUnits = wideLength(path) + 1;
  const std::size_t payload = sizeof(FileHead) + pathUnits * sizeof(wchar_t);
  static_assert(sizeof(MessageHead) + sizeof(FileHead) + kPathUnits * sizeof(wchar_t) + kAlign <= kSlotBytes,
                "a slot holds a new file's message with the longest path");
  unsigned char* at = room(sizeof(MessageHead) + aligned(payload));
  const MessageHead head = {kNewFile, static_cast<std::uint32_t>(payload)};
  const FileHead file = {size, storedChecksum, static_cast<std::uint32_t>(pathUnits)};
  std::memcpy(at, &head, sizeof head);
  std::memcpy(at + sizeof head, &file, sizeof file);
  std::memcpy(at + sizeof head + sizeof file, path, pathUnits * sizeof(wchar_t));
  gFillBytes += sizeof head + aligned(payload);
}

unsigned char* pipelineContentsSpace(std::size_t* roomBytes) {
  unsigned char* at = room(sizeof(MessageHead) + kLeastContentsRoom);
  gPendingContents = gFillBytes;
  *roomBytes = kSlotBytes - gFillBytes - sizeof(MessageHead);
  return at + sizeof(MessageHead);
}

void pipelineContentsFilled(std::size_t bytes) {
  const MessageHead head = {kContents, static_cast<std::uint32_t>(bytes)};
  std::memcpy(gSlots[gPublished % kPipelineSlots] + gPendingContents, &head, sizeof head);
  gFillBytes = gPendingContents + sizeof head + aligned(bytes);  // the room is a multiple of kAlign
}

void pipelineFlush() { publish(); }

void pipelineFinish() {
  if (!gStarted) return;
  publish();
  drain();
  waitForCloses();
}

}  // namespace launcher
