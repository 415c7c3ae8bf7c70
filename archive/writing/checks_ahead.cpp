// Record tables checked ahead of the cursor (see checks_ahead.h). Portable:
// the threads are base/threads.h's, the files the reuse check's.
#include "archive/writing/checks_ahead.h"

#include "format/record_table.h"

namespace launcher {

namespace {
enum EntryState : std::uint32_t { kOpen = 0, kClaimed = 1, kAnswered = 2 };

// A checker's stack: its buffers are the owner's.
constexpr std::size_t kCheckerStackBytes = 64 << 10;

bool claim(HeldTable& t, std::uint32_t i) {
  return atomicCompareSwap<std::uint32_t>(t.state[i], kOpen, kClaimed) == kOpen;
}

// After an answer, a verdict or a table left: the main thread, if it waits.
void tell(ChecksAhead& a) {
  acquire(&a.lock);
  const bool waiting = a.waiting;
  release(&a.lock);
  if (waiting) wakeAll(&a.answered);
}

// Checks entry `i` (claimed by the caller) and puts its answer in. True
// when its file differs.
bool checkClaimed(ChecksAhead& a, ReuseChecker& c, HeldTable& t, std::uint32_t i) {
  const bool differs = checkTableEntry(a.reuse, c, t.check, i, &t.abandon);
  atomicStore<std::uint32_t>(t.state[i], kAnswered);
  return differs;
}

// The table's verdict as the reuse check finds it on one thread: from the
// first file up to the first that differs, then from the last back to the
// last that differs. Every answer before the first and after the last is
// in. Nobody else takes an entry of a table whose verdict is not known.
format::TableVerdict workOutVerdict(ChecksAhead& a, ReuseChecker& c, HeldTable& t) {
  const std::uint32_t count = t.table.count;
  format::TableVerdict verdict = {0, count};
  while (verdict.firstDiffering < count && claim(t, verdict.firstDiffering) &&
         !checkClaimed(a, c, t, verdict.firstDiffering)) {
    ++verdict.firstDiffering;
  }
  if (verdict.firstDiffering >= count) return verdict;
  verdict.lastDiffering = verdict.firstDiffering;
  for (std::uint32_t i = count - 1; i > verdict.firstDiffering; --i) {
    if (!claim(t, i)) break;  // cannot happen: see above
    if (checkClaimed(a, c, t, i)) {
      verdict.lastDiffering = i;
      break;
    }
  }
  return verdict;
}

void publishVerdict(ChecksAhead& a, HeldTable& t, const format::TableVerdict& verdict) {
  acquire(&a.lock);
  t.verdict = verdict;
  t.verdictKnown = true;
  t.scan = verdict.firstDiffering + 1;
  --t.busy;
  release(&a.lock);
  wakeAll(&a.work);
  tell(a);
}

// Under the lock: the next file between the differing ones of `t` that
// nobody has taken, claimed; false when none is left.
bool takeBetween(HeldTable& t, std::uint32_t* entry) {
  if (!t.held || !t.verdictKnown) return false;
  while (t.scan < t.verdict.lastDiffering && t.scan < t.table.count) {
    const std::uint32_t i = t.scan++;
    if (claim(t, i)) {
      *entry = i;
      return true;
    }
  }
  return false;
}

// Under the lock: a verdict nobody has begun, taken.
bool takeVerdict(HeldTable& t) {
  if (!t.held || t.verdictTaken) return false;
  t.verdictTaken = true;
  return true;
}

// Under the lock: the next piece of work, in order of need (see
// checks_ahead.h); null when there is none.
HeldTable* nextWork(ChecksAhead& a, bool* verdict, std::uint32_t* entry) {
  for (unsigned n = 0; n < a.heldCount && n < kVerdictsFirst; ++n) {
    HeldTable& t = a.tables[(a.head + n) % kTablesHeld];
    if (takeVerdict(t)) {
      *verdict = true;
      return &t;
    }
  }
  for (unsigned n = 0; n < a.heldCount; ++n) {
    HeldTable& t = a.tables[(a.head + n) % kTablesHeld];
    if (takeVerdict(t)) {
      *verdict = true;
      return &t;
    }
    if (takeBetween(t, entry)) {
      *verdict = false;
      return &t;
    }
  }
  return nullptr;
}

void checkerThread(void* context) {
  AheadChecker& checker = *static_cast<AheadChecker*>(context);
  ChecksAhead& a = *checker.owner;
  ReuseChecker& c = *checker.buffers;
  for (;;) {
    bool verdict = false;
    std::uint32_t entry = 0;
    acquire(&a.lock);
    HeldTable* t = nullptr;
    while (!a.over && (t = nextWork(a, &verdict, &entry)) == nullptr) waitOn(&a.work, &a.lock);
    if (a.over) {
      // Done with the extraction directory; the thread then waits until
      // the process ends, as the launcher's other helpers do.
      --a.running;
      if (a.waiting) wakeAll(&a.answered);
      for (;;) waitOn(&a.work, &a.lock);
    }
    ++t->busy;
    release(&a.lock);
    if (verdict) {
      publishVerdict(a, *t, workOutVerdict(a, c, *t));
      continue;
    }
    checkClaimed(a, c, *t, entry);
    acquire(&a.lock);
    --t->busy;
    release(&a.lock);
    tell(a);
  }
}

// Main thread: waits on `answered` until `done` holds (read under the lock).
template <typename Done>
void awaitChecks(ChecksAhead& a, Done done) {
  acquire(&a.lock);
  while (!done()) {
    a.waiting = true;
    waitOn(&a.answered, &a.lock);
  }
  a.waiting = false;
  release(&a.lock);
}

// Takes in the next tables of the walk while there is room (a table's
// place once every thread has left it).
void takeIn(ChecksAhead& a) {
  while (!a.walkOver && a.heldCount < kTablesHeld) {
    if (a.walkAt >= a.spanBytes) {
      a.walkOver = true;
      return;
    }
    const unsigned char* at = a.span + a.walkAt;
    const std::uint64_t available = a.spanBytes - a.walkAt;
    format::RecordTable table;
    if (format::readRecordTable(at, available, &table) != format::kOk ||
        format::checkTableFrameQuickly(table, at + table.frameBytes, available - table.frameBytes, a.attachedBytes) !=
            format::kOk) {
      a.walkOver = true;
      return;
    }
    // A later piece of a record in pieces is the first piece's file, checked
    // once with it: it is not held, and counts no record.
    if (table.piece && table.pieceOffset != 0) {
      a.walkAt += table.frameBytes + table.dataFrameBytes;
      if (table.endsArchive) a.walkOver = true;
      continue;
    }
    HeldTable& t = a.tables[(a.head + a.heldCount) % kTablesHeld];
    awaitChecks(a, [&t] { return t.busy == 0; });
    std::uint64_t offset = 0;
    for (std::uint32_t i = 0; i < table.count; ++i) {
      t.entryOffsets[i] = static_cast<std::uint32_t>(offset);  // entries lie in a resource below 4 GiB
      format::TableEntry entry;
      char16_t* const name = a.reuse->main.name;
      if (!format::readTableEntry(table, &offset, name, &entry)) {
        // The cursor's frame table gives up on this table too: its frame is
        // decoded whole, and nothing after it is checked ahead.
        a.walkOver = true;
        return;
      }
    }
    for (std::uint32_t i = 0; i < table.count; ++i) atomicStore<std::uint32_t>(t.state[i], kOpen);
    atomicStore<std::uint32_t>(t.abandon, 0);
    acquire(&a.lock);
    t.table = table;
    t.tablePos = a.walkAt;
    t.check = format::TableCheck{&t.table, a.walkRecord, t.entryOffsets, t.answers};
    t.held = true;
    t.verdictTaken = false;
    t.verdictKnown = false;
    t.scan = 0;
    ++a.heldCount;
    release(&a.lock);
    wakeAll(&a.work);
    a.walkRecord += table.count;
    a.walkAt += table.frameBytes + table.dataFrameBytes;
    if (table.endsArchive) a.walkOver = true;
  }
}

// Gives back the oldest table: no new work is taken from it, its files
// being read stop.
void giveBackOldest(ChecksAhead& a) {
  HeldTable& t = a.tables[a.head];
  atomicStore<std::uint32_t>(t.abandon, 1);
  acquire(&a.lock);
  t.held = false;
  a.head = (a.head + 1) % kTablesHeld;
  --a.heldCount;
  release(&a.lock);
}

HeldTable* heldAt(ChecksAhead& a, std::uint64_t tablePos) {
  for (unsigned n = 0; n < a.heldCount; ++n) {
    HeldTable& t = a.tables[(a.head + n) % kTablesHeld];
    if (t.tablePos == tablePos) return &t;
  }
  return nullptr;
}

// Main thread: the verdict of a held table, worked out here when nobody
// has begun it, else waited for.
format::TableVerdict verdictOf(ChecksAhead& a, HeldTable& t) {
  acquire(&a.lock);
  const bool mine = takeVerdict(t);
  if (mine) ++t.busy;
  release(&a.lock);
  if (mine) {
    publishVerdict(a, t, workOutVerdict(a, a.reuse->main, t));
  } else {
    awaitChecks(a, [&t] { return t.verdictKnown; });
  }
  return t.verdict;
}

bool checksumForRecord(void* context, std::uint64_t record, const char16_t* name, std::size_t nameUnits,
                       std::uint64_t size, std::uint32_t* checksum) {
  return checksumRecordFile(static_cast<ChecksAhead*>(context)->reuse, record, name, nameUnits, size, checksum);
}

void checkTable(void* context, const format::TableCheck& check, format::TableVerdict* verdict) {
  ChecksAhead& a = *static_cast<ChecksAhead*>(context);
  a.frameTableAnswers = check.answers;
  a.current = nullptr;
  // The cursor meets the tables in the walk's order: the ones before this
  // are done with.
  HeldTable* found = nullptr;
  while (a.heldCount != 0) {
    HeldTable& t = a.tables[a.head];
    if (t.table.entries == check.table->entries && t.check.firstRecord == check.firstRecord) {
      found = &t;
      break;
    }
    giveBackOldest(a);
  }
  takeIn(a);
  if (found == nullptr) {
    // A table the walk never reached: every file answered here and now.
    const std::uint32_t count = check.table->count;
    *verdict = format::TableVerdict{count, count};
    for (std::uint32_t i = 0; i < count; ++i) {
      if (checkTableEntry(a.reuse, a.reuse->main, check, i, nullptr)) {
        if (verdict->firstDiffering == count) verdict->firstDiffering = i;
        verdict->lastDiffering = i;
      }
    }
    return;
  }
  *verdict = verdictOf(a, *found);
  a.current = found;
}

void awaitAnswer(void* context, std::uint32_t i) {
  ChecksAhead& a = *static_cast<ChecksAhead*>(context);
  HeldTable* const t = a.current;
  if (t == nullptr) return;  // answered whole by checkTable
  if (atomicLoad(t->state[i]) != kAnswered) {
    if (claim(*t, i)) {
      checkClaimed(a, a.reuse->main, *t, i);
    } else {
      awaitChecks(a, [t, i] { return atomicLoad(t->state[i]) == kAnswered; });
    }
  }
  a.frameTableAnswers[i] = t->answers[i];
}
}  // namespace

format::ExistingFiles beginChecksAhead(ChecksAhead* ahead, ReuseCheck* reuse, const format::ExistingFiles& fallback,
                                       const unsigned char* span, std::uint64_t spanBytes, std::uint64_t attachedBytes,
                                       unsigned processors) {
  ChecksAhead& a = *ahead;
  // One extraction's: its parked threads and given-back tables can't serve
  // another (a test may extract twice with one object).
  if (a.begun) return fallback;
  a.begun = true;
  a.reuse = reuse;
  a.span = span;
  a.spanBytes = spanBytes;
  a.attachedBytes = attachedBytes;
  const unsigned wanted = processors < kMostCheckers ? processors : kMostCheckers;
  for (unsigned i = 0; i < wanted; ++i) {
    AheadChecker& checker = a.checkers[a.checkerCount];
    checker.owner = &a;
    checker.buffers = a.checkerCount == 0 ? &reuse->second : &checker.own;
    acquire(&a.lock);
    ++a.running;
    release(&a.lock);
    if (!startThread(&checker.thread, kCheckerStackBytes, checkerThread, &checker)) {
      acquire(&a.lock);
      --a.running;
      release(&a.lock);
      break;
    }
    ++a.checkerCount;
  }
  if (a.checkerCount == 0) return fallback;
  takeIn(a);
  format::ExistingFiles files = {&a, checksumForRecord};
  files.checkTable = checkTable;
  files.awaitAnswer = awaitAnswer;
  return files;
}

bool aheadVerdict(ChecksAhead* ahead, std::uint64_t tablePos, bool wait, format::TableVerdict* verdict) {
  ChecksAhead& a = *ahead;
  HeldTable* const t = heldAt(a, tablePos);
  if (t == nullptr) return false;
  acquire(&a.lock);
  const bool known = t->verdictKnown;
  release(&a.lock);
  if (!known && !wait) return false;
  *verdict = known ? t->verdict : verdictOf(a, *t);
  return true;
}

void endChecksAhead(ChecksAhead* ahead) {
  ChecksAhead& a = *ahead;
  if (a.checkerCount == 0) return;
  acquire(&a.lock);
  a.over = true;
  for (unsigned n = 0; n < a.heldCount; ++n)
    atomicStore<std::uint32_t>(a.tables[(a.head + n) % kTablesHeld].abandon, 1);
  release(&a.lock);
  wakeAll(&a.work);
  awaitChecks(a, [&a] { return a.running == 0; });
  a.checkerCount = 0;
}

}  // namespace launcher
