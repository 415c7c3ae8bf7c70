// The reuse check on two processors (see check_ahead.h).
#include "archive/check_ahead.h"

#include <windows.h>

#include "archive/extract.h"
#include "base/bounded_text.h"
#include "base/own_process.h"
#include "format/attached_format.h"

namespace launcher {

namespace {
// Who has an entry: nobody yet, the main thread, the second thread while it
// reads the file, or the second thread's answer is in.
enum EntryState : LONG { kOpen = 0, kMain = 1, kSecond = 2, kAnswered = 3 };

// The second thread needs little stack: its buffers are these.
constexpr SIZE_T kSecondStackBytes = 64 << 10;

format::RecordTable gTable;
std::uint64_t gFirstRecord;
const wchar_t* gDirectory;
bool gPrepared;  // the table is set out; the thread starts at its second file
bool gActive;    // the thread runs
constexpr std::uint32_t kNoneAsked = ~0u;
std::uint32_t gLastAsked;  // the entry the main thread asked for last
HANDLE gThread;
HANDLE gAnswered;  // set after each answer; the main thread waits on it
volatile LONG gStop;
volatile LONG gState[format::kMaxTableRecords];
std::uint64_t gOffset[format::kMaxTableRecords];  // each entry's offset among the table's entries (second thread)
bool gReadable[format::kMaxTableRecords];
std::uint32_t gChecksum[format::kMaxTableRecords];

// The second thread's own.
wchar_t gSecondPath[kPathUnits];
char16_t gSecondName[format::kNameUnits];
unsigned char gSecondPiece[kExistingPieceBytes];

// A read of an entry's state that orders the reads after it.
LONG stateOf(std::uint32_t i) { return InterlockedOr(&gState[i], 0); }

DWORD WINAPI checkFromTheEnd(void*) {
  // Entries differ in length: find where each one starts, then go back.
  std::uint64_t offset = 0;
  for (std::uint32_t i = 0; i < gTable.count; ++i) {
    gOffset[i] = offset;
    format::TableEntry entry;
    if (!format::readTableEntry(gTable, &offset, gSecondName, &entry)) return 0;  // the main thread checks
  }
  for (std::uint32_t i = gTable.count; i-- > 0;) {
    if (gStop != 0) break;
    // An entry the main thread has taken: every one before it is its too.
    if (InterlockedCompareExchange(&gState[i], kSecond, kOpen) != kOpen) break;
    std::uint64_t at = gOffset[i];
    format::TableEntry entry;
    std::uint32_t checksum = 0;
    const bool readable = format::readTableEntry(gTable, &at, gSecondName, &entry) &&
                          tryBuildPath(gSecondPath, gDirectory, gSecondName, entry.nameUnits) &&
                          checksumExistingFileWith(gSecondPath, entry.size, gSecondPiece, &gStop, &checksum);
    gReadable[i] = readable;
    gChecksum[i] = checksum;
    InterlockedExchange(&gState[i], kAnswered);
    SetEvent(gAnswered);
    // A file that differs means the frame will be decoded: the main thread
    // checks the rest as far as it needs.
    if (!readable || checksum != entry.storedChecksum) break;
  }
  return 0;
}

}  // namespace

void beginCheckAhead(const wchar_t* directory, const format::RecordTable& table, std::uint64_t firstRecord) {
  gPrepared = false;
  gActive = false;
  if (table.count < 2 || !moreThanOneProcessor()) return;
  gTable = table;
  gFirstRecord = firstRecord;
  gDirectory = directory;
  gStop = 0;
  gLastAsked = kNoneAsked;
  gPrepared = true;
}

bool checkedAhead(std::uint64_t record, bool* readable, std::uint32_t* checksum) {
  if (!gPrepared || record < gFirstRecord || record - gFirstRecord >= gTable.count) return false;
  const std::uint32_t i = static_cast<std::uint32_t>(record - gFirstRecord);
  // The thread starts once the table's first file has matched: a start
  // that finds it missing or changed (a first start, an update) will decode
  // the frame anyway, and makes no thread (its stack and the piece would
  // add to the peak of a start that decodes).
  const std::uint32_t asked = gLastAsked;
  gLastAsked = i;
  if (!gActive) {
    // Only when asked for the second file right after the first: the check
    // goes back from the last file after one differed, and then the thread
    // would only repeat it.
    if (i != 1 || asked != 0) return false;
    // The files before this one are the main thread's already.
    for (std::uint32_t j = 0; j < gTable.count; ++j) gState[j] = j < i ? kMain : kOpen;
    if (gAnswered == nullptr) gAnswered = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    gThread = gAnswered == nullptr ? nullptr
                                   : CreateThread(nullptr, kSecondStackBytes, checkFromTheEnd, nullptr,
                                                  STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (gThread == nullptr) gPrepared = false;  // the main thread checks every file
    gActive = gThread != nullptr;
  }
  if (!gActive) return false;
  if (InterlockedCompareExchange(&gState[i], kMain, kOpen) == kOpen) return false;
  while (stateOf(i) != kAnswered) WaitForSingleObject(gAnswered, INFINITE);
  *readable = gReadable[i];
  *checksum = gChecksum[i];
  return true;
}

void endCheckAhead() {
  gPrepared = false;
  if (!gActive) return;
  InterlockedExchange(&gStop, 1);
  WaitForSingleObject(gThread, INFINITE);
  CloseHandle(gThread);
  gThread = nullptr;
  gActive = false;
}

}  // namespace launcher
