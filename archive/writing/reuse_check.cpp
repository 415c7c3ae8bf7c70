// The reuse check (see reuse_check.h).
#include "archive/writing/reuse_check.h"

#include <windows.h>

#include <cwchar>

#include "archive/writing/target_path.h"
#include "base/bounded_text.h"
#include "base/own_process.h"
#include "format/attached_format.h"

namespace launcher {

namespace {
// Who has an entry: nobody yet, the main thread, the second thread while it
// reads the file, or its answer is in.
enum EntryState : LONG { kOpen = 0, kMain = 1, kSecond = 2, kAnswered = 3 };

// The second thread needs little stack: its buffers are the state's.
constexpr SIZE_T kSecondStackBytes = 64 << 10;
constexpr std::uint32_t kNoEntry = ~0u;

// One thread's buffers for checking a file, and the last folder it found
// missing (without its final backslash; empty for none). Every file below
// a missing folder is missing too: on a first start each file's check would
// otherwise be an open that fails, a call into the system (under Wine a
// round trip to its server) for every file of the application. The writer
// creating that folder meanwhile changes nothing for the files still to be
// checked: none is written before its check.
struct Checker {
  wchar_t path[kPathUnits];
  char16_t name[format::kNameUnits];
  unsigned char piece[kExistingPieceBytes];
  wchar_t missing[kPathUnits];
  std::size_t missingUnits;
};

// The check's whole state, for one extraction. The pieces are static like
// the launcher's other buffers; only the pages a check reads into count
// towards the working set.
struct ReuseCheck {
  const wchar_t* directory;
  std::size_t childPathUnits;  // the room for the first record's target path
  Checker main;    // the main thread's
  Checker second;  // the second thread's
  // The table being checked, from checkTable until the next table or the
  // end: the caller's may be gone once checkTable returns.
  format::RecordTable record;
  format::TableCheck table;
  HANDLE thread;
  HANDLE answered;  // set after each answer of the second thread and when its walk back ends
  volatile LONG stop;
  volatile LONG walkedBack;         // the second thread's walk from the last file has stopped
  std::uint32_t secondDiffering;    // where it stopped at a file that differs, or kNoEntry
  volatile LONG state[format::kMaxTableRecords];
};
ReuseCheck gCheck;

// A read that orders the reads after it.
LONG stateOf(std::uint32_t i) { return InterlockedOr(&gCheck.state[i], 0); }
bool claim(std::uint32_t i, EntryState who) { return InterlockedCompareExchange(&gCheck.state[i], who, kOpen) == kOpen; }
bool walkedBack() { return InterlockedOr(&gCheck.walkedBack, 0) != 0; }

// The target path of record `record` into `c.path`. A path that would not
// fit, or a first record's path that would not fit the child's, counts as
// no file: its frame is then decoded, and the extraction loop meets that
// record and ends the launcher as it always has.
bool targetPath(Checker& c, std::uint64_t record, const char16_t* name, std::size_t nameUnits) {
  if (!tryBuildPath(c.path, gCheck.directory, name, nameUnits)) return false;
  return record != 0 || wideLength(c.path) < gCheck.childPathUnits;
}

// The checksum of the file at `c.path`, as checksumExistingFileWith gives
// it, but for a file below the folder `c` last found missing.
bool checksumAtPath(Checker& c, std::uint64_t size, const volatile LONG* stop, std::uint32_t* checksum) {
  const std::size_t units = c.missingUnits;
  if (units != 0 && c.path[units] == L'\\' && std::wcsncmp(c.path, c.missing, units) == 0) return false;
  bool folderMissing = false;
  if (checksumExistingFileWith(c.path, size, c.piece, stop, checksum, &folderMissing)) return true;
  if (folderMissing) {
    std::size_t cut = wideLength(c.path);
    while (cut > 0 && c.path[cut] != L'\\') --cut;
    for (std::size_t i = 0; i < cut; ++i) c.missing[i] = c.path[i];
    c.missing[cut] = 0;
    c.missingUnits = cut;
  }
  return false;
}

// Checks entry `i` of the table with `c`'s buffers and puts its answer in.
// True when its file differs.
bool checkEntry(Checker& c, std::uint32_t i, const volatile LONG* stop) {
  const format::TableCheck& t = gCheck.table;
  format::TableEntry entry;
  std::uint32_t checksum = 0;
  const bool readable = format::readCheckEntry(t, i, c.name, &entry) &&
                        targetPath(c, t.firstRecord + i, c.name, entry.nameUnits) &&
                        checksumAtPath(c, entry.size, stop, &checksum);
  t.answers[i] = readable ? checksum : format::kNoFile;
  return !readable || checksum != entry.storedChecksum;
}

// The main thread never waits for its own answers: only the second
// thread's wake it (an event costs a call into the system, under Wine a
// round trip to its server).
void answer(std::uint32_t i) { InterlockedExchange(&gCheck.state[i], kAnswered); }
void answerFromSecond(std::uint32_t i) {
  answer(i);
  SetEvent(gCheck.answered);
}

DWORD WINAPI secondThread(void*) {
  const std::uint32_t count = gCheck.table.table->count;
  // From the last file back, up to the first that differs or the main
  // thread's walk.
  for (std::uint32_t i = count; i-- > 0;) {
    if (gCheck.stop != 0 || !claim(i, kSecond)) break;
    const bool differs = checkEntry(gCheck.second, i, &gCheck.stop);
    answerFromSecond(i);
    if (differs) {
      gCheck.secondDiffering = i;
      break;
    }
  }
  InterlockedExchange(&gCheck.walkedBack, 1);
  SetEvent(gCheck.answered);
  // Then the files nobody has taken, from the front, ahead of the decoder.
  for (std::uint32_t i = 0; i < count && gCheck.stop == 0; ++i) {
    if (!claim(i, kSecond)) continue;
    checkEntry(gCheck.second, i, &gCheck.stop);
    answerFromSecond(i);
  }
  return 0;
}

bool startSecondThread() {
  if (gCheck.answered == nullptr) gCheck.answered = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (gCheck.answered == nullptr) return false;
  gCheck.thread = CreateThread(nullptr, kSecondStackBytes, secondThread, nullptr, STACK_SIZE_PARAM_IS_A_RESERVATION,
                               nullptr);
  return gCheck.thread != nullptr;
}

void checkTable(void*, const format::TableCheck& check, format::TableVerdict* verdict) {
  endReuseCheck();  // the last table's thread, before its answers are set out anew
  const std::uint32_t count = check.table->count;
  gCheck.record = *check.table;
  gCheck.table = check;
  gCheck.table.table = &gCheck.record;
  for (std::uint32_t i = 0; i < count; ++i) gCheck.state[i] = kOpen;
  gCheck.stop = 0;
  gCheck.walkedBack = 0;
  gCheck.secondDiffering = kNoEntry;
  const bool twoThreads = count >= 2 && moreThanOneProcessor() && startSecondThread();

  // Forward from the first file. With a second thread this goes on past a
  // file that differs until the walk back has stopped too: the files it
  // checks are ones the decoder or the stop needs anyway.
  std::uint32_t first = count;
  std::uint32_t lastOwn = count;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (first != count && (!twoThreads || walkedBack())) break;
    if (!claim(i, kMain)) break;  // the walk back has been here
    const bool differs = checkEntry(gCheck.main, i, nullptr);
    answer(i);
    if (differs) {
      if (first == count) first = i;
      lastOwn = i;
    }
  }
  if (twoThreads) {
    while (!walkedBack()) WaitForSingleObject(gCheck.answered, INFINITE);
    const std::uint32_t second = gCheck.secondDiffering;
    if (first == count) first = second == kNoEntry ? count : second;
    verdict->firstDiffering = first;
    verdict->lastDiffering = second != kNoEntry ? second : first == count ? count : lastOwn;
    return;
  }
  verdict->firstDiffering = first;
  verdict->lastDiffering = first;
  if (first == count) return;
  for (std::uint32_t i = count - 1; i > first; --i) {
    gCheck.state[i] = kMain;
    const bool differs = checkEntry(gCheck.main, i, nullptr);
    answer(i);
    if (differs) {
      verdict->lastDiffering = i;
      break;
    }
  }
}

void awaitAnswer(void*, std::uint32_t i) {
  if (stateOf(i) == kAnswered) return;
  if (claim(i, kMain)) {
    checkEntry(gCheck.main, i, nullptr);
    answer(i);
    return;
  }
  while (stateOf(i) != kAnswered) WaitForSingleObject(gCheck.answered, INFINITE);
}

// A record outside every table's check (an archive without tables, or a
// record that is not the one its table promised).
bool checksumForRecord(void*, std::uint64_t record, const char16_t* name, std::size_t nameUnits, std::uint64_t size,
                       std::uint32_t* checksum) {
  return targetPath(gCheck.main, record, name, nameUnits) && checksumAtPath(gCheck.main, size, nullptr, checksum);
}
}  // namespace

bool checksumExistingFileWith(const wchar_t* path, std::uint64_t expectedSize, unsigned char* piece,
                              const volatile long* stop, std::uint32_t* checksum, bool* folderMissing) {
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    if (folderMissing != nullptr) *folderMissing = GetLastError() == ERROR_PATH_NOT_FOUND;
    return false;
  }
  LARGE_INTEGER size;
  // A file of another size never matches: it is known without reading it
  // (and an empty file left by a start cut short can't pass for contents
  // whose CRC-32 folds to the empty file's stored 1).
  bool readable = GetFileSizeEx(file, &size) != 0 && static_cast<std::uint64_t>(size.QuadPart) == expectedSize;
  std::uint64_t left = readable ? expectedSize : 0;
  std::uint32_t crc = 0;
  // The file may shrink while it is read (it is shared for writing and
  // deleting): a read that comes back short makes it unreadable.
  while (readable && left != 0) {
    const DWORD want = left < kExistingPieceBytes ? static_cast<DWORD>(left) : static_cast<DWORD>(kExistingPieceBytes);
    DWORD got = 0;
    readable = (stop == nullptr || *stop == 0) && ReadFile(file, piece, want, &got, nullptr) && got == want;
    if (readable) crc = format::crc32Update(crc, piece, got);
    left -= want;
  }
  CloseHandle(file);
  if (readable) *checksum = format::storedChecksum(crc);
  return readable;
}

bool checksumExistingFile(const wchar_t* path, std::uint64_t expectedSize, std::uint32_t* checksum) {
  return checksumExistingFileWith(path, expectedSize, gCheck.main.piece, nullptr, checksum, nullptr);
}

format::ExistingFiles beginReuseCheck(const wchar_t* directory, std::size_t childPathUnits) {
  gCheck.directory = directory;
  gCheck.main.missingUnits = 0;
  gCheck.second.missingUnits = 0;
  gCheck.childPathUnits = childPathUnits;
  format::ExistingFiles files = {nullptr, checksumForRecord};
  files.checkTable = checkTable;
  files.awaitAnswer = awaitAnswer;
  return files;
}

void endReuseCheck() {
  if (gCheck.thread == nullptr) return;
  InterlockedExchange(&gCheck.stop, 1);
  WaitForSingleObject(gCheck.thread, INFINITE);
  CloseHandle(gCheck.thread);
  gCheck.thread = nullptr;
}

}  // namespace launcher
