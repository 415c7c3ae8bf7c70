// The reuse check (see reuse_check.h).
#include "archive/writing/reuse_check.h"

#include <cwchar>

#include "archive/writing/extraction_index.h"
#include "archive/writing/file_calls.h"
#include "archive/writing/target_path.h"
#include "format/attached_format.h"

namespace launcher {

namespace {
enum EntryState : std::uint32_t { kOpen = 0, kMain = 1, kSecond = 2, kAnswered = 3 };

// The second thread needs little stack: its buffers are the state's.
constexpr std::size_t kSecondStackBytes = 64 << 10;
constexpr std::uint32_t kNoEntry = ~0u;

std::uint32_t stateOf(ReuseCheck* k, std::uint32_t i) { return atomicLoad(k->state[i]); }
bool claim(ReuseCheck* k, std::uint32_t i, EntryState who) {
  return atomicCompareSwap<std::uint32_t>(k->state[i], kOpen, who) == kOpen;
}
bool walkedBack(ReuseCheck* k) { return atomicLoad(k->walkedBack) != 0; }

// The target path of record `record` into `c.path`. A path that would not
// fit, or a first record's path that would not fit the child's, counts as
// no file: its frame is then decoded, and the extraction loop meets that
// record and ends the launcher as it always has.
bool targetPath(ReuseCheck* k, ReuseChecker& c, std::uint64_t record, const char16_t* name, std::size_t nameUnits) {
  if (!tryBuildPath(c.path, k->directory, name, nameUnits)) return false;
  return record != 0 || wideLength(c.path) < k->childPathUnits;
}

// The checksum of the file at `c.path`, as checksumExistingFileWith gives
// it, but for a file below the folder `c` last found missing.
bool checksumAtPath(ReuseChecker& c, std::uint64_t size, const Atomic<std::uint32_t>* stop, std::uint32_t* checksum) {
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
bool checkEntry(ReuseCheck* k, ReuseChecker& c, std::uint32_t i, const Atomic<std::uint32_t>* stop) {
  return checkTableEntry(k, c, k->table, i, stop);
}
}  // namespace

bool checkTableEntry(ReuseCheck* k, ReuseChecker& c, const format::TableCheck& t, std::uint32_t i,
                     const Atomic<std::uint32_t>* stop) {
  format::TableEntry entry;
  std::uint32_t checksum = 0;
  const std::uint64_t record = t.firstRecord + i;
  const bool readable = format::readCheckEntry(t, i, c.name, &entry) &&
                        targetPath(k, c, record, c.name, entry.nameUnits) &&
                        (indexVouches(k->index, record, c.name, entry.nameUnits, entry.size, &checksum) ||
                         checksumAtPath(c, entry.size, stop, &checksum));
  t.answers[i] = readable ? checksum : format::kNoFile;
  return !readable || checksum != entry.storedChecksum;
}

namespace {

// The main thread never waits for its own answers: only the second
// thread's wake it (an event costs a call into the system, under Wine a
// round trip to its server).
void answer(ReuseCheck* k, std::uint32_t i) { atomicStore<std::uint32_t>(k->state[i], kAnswered); }
void answerFromSecond(ReuseCheck* k, std::uint32_t i) {
  answer(k, i);
  setEvent(&k->answered);
}

void secondThread(void* context) {
  ReuseCheck* const k = static_cast<ReuseCheck*>(context);
  const std::uint32_t count = k->table.table->count;
  // From the last file back, up to the first that differs or the main
  // thread's walk.
  for (std::uint32_t i = count; i-- > 0;) {
    if (atomicLoad(k->stop) != 0 || !claim(k, i, kSecond)) break;
    const bool differs = checkEntry(k, k->second, i, &k->stop);
    answerFromSecond(k, i);
    if (differs) {
      k->secondDiffering = i;
      break;
    }
  }
  atomicStore<std::uint32_t>(k->walkedBack, 1);
  setEvent(&k->answered);
  // Then the files nobody has taken, from the front, ahead of the decoder.
  for (std::uint32_t i = 0; i < count && atomicLoad(k->stop) == 0; ++i) {
    if (!claim(k, i, kSecond)) continue;
    checkEntry(k, k->second, i, &k->stop);
    answerFromSecond(k, i);
  }
}

bool startSecondThread(ReuseCheck* k) {
  if (!eventMade(k->answered) && !makeEvent(&k->answered)) return false;
  return startThread(&k->thread, kSecondStackBytes, secondThread, k);
}

// Whether the extraction directory's index vouches for every file of the
// table (each then has its answer and is answered); it stops at the first
// it does not vouch for.
bool tableVouched(ReuseCheck* k, std::uint32_t count) {
  if (k->index == nullptr || k->index->vouched.count == 0) return false;
  const format::TableCheck& t = k->table;
  ReuseChecker& c = k->main;
  for (std::uint32_t i = 0; i < count; ++i) {
    format::TableEntry entry;
    std::uint32_t checksum = 0;
    const std::uint64_t record = t.firstRecord + i;
    if (!format::readCheckEntry(t, i, c.name, &entry) || !targetPath(k, c, record, c.name, entry.nameUnits) ||
        !indexVouches(k->index, record, c.name, entry.nameUnits, entry.size, &checksum) ||
        checksum != entry.storedChecksum) {
      return false;
    }
    t.answers[i] = checksum;
  }
  for (std::uint32_t i = 0; i < count; ++i) atomicStore<std::uint32_t>(k->state[i], kAnswered);
  return true;
}

void checkTable(void* context, const format::TableCheck& check, format::TableVerdict* verdict) {
  ReuseCheck* const k = static_cast<ReuseCheck*>(context);
  endReuseCheck(k);  // the last table's thread, before its answers are set out anew
  const std::uint32_t count = check.table->count;
  k->record = *check.table;
  k->table = check;
  k->table.table = &k->record;
  for (std::uint32_t i = 0; i < count; ++i) atomicStore<std::uint32_t>(k->state[i], kOpen);
  atomicStore<std::uint32_t>(k->stop, 0);
  atomicStore<std::uint32_t>(k->walkedBack, 0);
  k->secondDiffering = kNoEntry;
  // A table whose every file the index vouches for is answered here, with
  // no second thread: its wake-ups (one a file, each a call into the
  // system) would cost more than the answers.
  if (tableVouched(k, count)) {
    verdict->firstDiffering = count;
    verdict->lastDiffering = count;
    return;
  }
  const bool twoThreads = count >= 2 && k->threads && startSecondThread(k);

  // Forward from the first file. With a second thread this goes on past a
  // file that differs until the walk back has stopped too: the files it
  // checks are ones the decoder or the stop needs anyway.
  std::uint32_t first = count;
  std::uint32_t lastOwn = count;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (first != count && (!twoThreads || walkedBack(k))) break;
    if (!claim(k, i, kMain)) break;  // the walk back has been here
    const bool differs = checkEntry(k, k->main, i, nullptr);
    answer(k, i);
    if (differs) {
      if (first == count) first = i;
      lastOwn = i;
    }
  }
  if (twoThreads) {
    while (!walkedBack(k)) waitForEvent(&k->answered);
    const std::uint32_t second = k->secondDiffering;
    if (first == count) first = second == kNoEntry ? count : second;
    verdict->firstDiffering = first;
    verdict->lastDiffering = second != kNoEntry ? second : first == count ? count : lastOwn;
    return;
  }
  verdict->firstDiffering = first;
  verdict->lastDiffering = first;
  if (first == count) return;
  for (std::uint32_t i = count - 1; i > first; --i) {
    atomicStore<std::uint32_t>(k->state[i], kMain);
    const bool differs = checkEntry(k, k->main, i, nullptr);
    answer(k, i);
    if (differs) {
      verdict->lastDiffering = i;
      break;
    }
  }
}

void awaitAnswer(void* context, std::uint32_t i) {
  ReuseCheck* const k = static_cast<ReuseCheck*>(context);
  if (stateOf(k, i) == kAnswered) return;
  if (claim(k, i, kMain)) {
    checkEntry(k, k->main, i, nullptr);
    answer(k, i);
    return;
  }
  while (stateOf(k, i) != kAnswered) waitForEvent(&k->answered);
}

// A record outside every table's check (an archive without tables, or a
// record that is not the one its table promised).
bool checksumForRecord(void* context, std::uint64_t record, const char16_t* name, std::size_t nameUnits,
                       std::uint64_t size, std::uint32_t* checksum) {
  return checksumRecordFile(static_cast<ReuseCheck*>(context), record, name, nameUnits, size, checksum);
}
}  // namespace

bool checksumRecordFile(ReuseCheck* k, std::uint64_t record, const char16_t* name, std::size_t nameUnits,
                        std::uint64_t size, std::uint32_t* checksum) {
  return targetPath(k, k->main, record, name, nameUnits) &&
         (indexVouches(k->index, record, name, nameUnits, size, checksum) ||
          checksumAtPath(k->main, size, nullptr, checksum));
}

bool checksumExistingFileWith(const wchar_t* path, std::uint64_t expectedSize, unsigned char* piece,
                              const Atomic<std::uint32_t>* stop, std::uint32_t* checksum, bool* folderMissing) {
  FileHandle file = nullptr;
  bool missing = false;
  if (!openExistingFile(path, &file, &missing)) {
    if (folderMissing != nullptr) *folderMissing = missing;
    return false;
  }
  // A file of another size never matches: it is known without reading it
  // (and an empty file left by a start cut short can't pass for contents
  // whose CRC-32 folds to the empty file's stored 1).
  std::uint64_t size = 0;
  bool readable = fileSize(file, &size) && size == expectedSize;
  std::uint64_t left = readable ? expectedSize : 0;
  std::uint32_t crc = 0;
  // The file may shrink while it is read (it is shared for writing and
  // deleting): a read that comes back short makes it unreadable.
  while (readable && left != 0) {
    const std::uint32_t want =
        left < kExistingPieceBytes ? static_cast<std::uint32_t>(left) : static_cast<std::uint32_t>(kExistingPieceBytes);
    std::uint32_t got = 0;
    readable = (stop == nullptr || atomicLoad(*stop) == 0) && readFromFile(file, piece, want, &got) && got == want;
    if (readable) crc = format::crc32Update(crc, piece, got);
    left -= want;
  }
  closeFile(file);
  if (readable) *checksum = format::storedChecksum(crc);
  return readable;
}

format::ExistingFiles beginReuseCheck(ReuseCheck* k, const wchar_t* directory, std::size_t childPathUnits, bool threads,
                                      const ExtractionIndex* index) {
  k->directory = directory;
  k->main.missingUnits = 0;
  k->second.missingUnits = 0;
  k->childPathUnits = childPathUnits;
  k->threads = threads;
  k->index = index;
  format::ExistingFiles files = {k, checksumForRecord};
  files.checkTable = checkTable;
  files.awaitAnswer = awaitAnswer;
  return files;
}

void endReuseCheck(ReuseCheck* k) {
  if (!threadStarted(k->thread)) return;
  atomicStore<std::uint32_t>(k->stop, 1);
  joinThread(&k->thread);
}

}  // namespace launcher
