// One round of a stress test (see stress_round.h): the extraction loop of
// archive/extract.cpp over the real protocols, with the round's delays and
// failures, and the judgement of what it left.
#include "tests/host/stress/stress_round.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>

#include "archive/reading/frames_ahead.h"
#include "archive/reading/window_prefault.h"
#include "archive/writing/checks_ahead.h"
#include "archive/writing/reuse_check.h"
#include "archive/writing/target_path.h"
#include "archive/writing/write_pipeline.h"
#include "base/fatal.h"
#include "base/threads.h"
#include "format/record_cursor.h"

namespace stress {

namespace {
// The extraction directory the round's paths lie under.
constexpr wchar_t kDirectory[] = L"C:\\x";
// The room the launcher gives the child's path (archive/extract.h).
constexpr std::size_t kChildPathUnits = 1024;

// Set first in runRound, because wrong() prints its seed and failureReported() judges by its plan.
Round* gRound = nullptr;
// Lets failureReported tell a failure of the decoder's thread from one on the writer's side.
std::uint64_t gMainThread = 0;
// The record the decoder's thread is at, for judging its own failure.
int gMainAt = -1;
std::atomic<bool> gReported{false};

// _exit ends the process without running static destructors under threads that are still at work.
// It does not flush stdio either, hence the fflush before it.
[[noreturn]] void wrong(const std::string& what) {
  std::fprintf(stderr, "round of seed %llu: %s\n", static_cast<unsigned long long>(gRound->seed), what.c_str());
  std::fflush(stderr);
  _exit(kRoundWrong);
}

bool whole(const MemoryFile& f, std::size_t record) { return f.bytes == gRound->records[record].contents; }

// The file of each record, in the archive's order.
const MemoryFile& fileOf(std::size_t record) {
  for (const MemoryFile& f : gRound->files.files) {
    if (f.record == static_cast<int>(record)) return f;
  }
  wrong("no file planned for record " + std::to_string(record));
}
}  // namespace

void failureReported(const char* message) {
  // One report ends the launcher; a second thread's must never get this far.
  if (gReported.exchange(true)) {
    // The function may not return, so a second reporter is parked here until the first one's _exit
    // ends the process.
    for (;;) pause();
  }
  Files& files = gRound->files;
  const bool onMain = launcher::currentThreadId() == gMainThread;
  // The failure in the archive's order: the decoder's at gMainAt, the file
  // calls' at the record they failed for.
  const int fileFailure = files.failOpen >= 0 ? files.failOpen : files.failWrite;
  // The smaller record number wins: a file failure at 5 and the decoder's at 7 give 5. With no
  // file failure and the decoder's at 3 the result is 3, and with neither it is -1.
  const int expected = fileFailure >= 0 && (gRound->mainFailAt < 0 || fileFailure < gRound->mainFailAt)
                           ? fileFailure
                           : gRound->mainFailAt;
  if (expected < 0) {
    wrong(std::string("a failure nobody made was reported on the ") + (onMain ? "decoder's" : "writer's") +
          " thread: " + message);
  }
  // The decoder's thread fails at the record it has reached. On another thread the number comes
  // from the file call that returned false.
  const int reported = onMain ? gMainAt : files.failed.load();
  // Catches a failure on the decoder's thread at a record where the round planned none, such as a
  // real decoding error.
  if (onMain && gRound->mainFailAt != gMainAt) wrong(std::string("the decoder's thread reported: ") + message);
  if (reported != expected) {
    wrong("the failure of record " + std::to_string(reported) + " was reported (" + message +
          "), not the first, of record " + std::to_string(expected));
  }
  // The expected record itself is not judged, since it may be partly written. Files that were not
  // opened are passed over too: those before the failure may have been kept by the reuse check,
  // and those after it are as they should be.
  for (std::size_t r = 0; r < gRound->records.size(); ++r) {
    const MemoryFile& f = fileOf(r);
    if (static_cast<int>(r) < expected && f.opened && !whole(f, r)) {
      wrong("record " + std::to_string(r) + ", before the failure, was not written whole");
    }
    if (static_cast<int>(r) > expected && f.opened) {
      wrong("record " + std::to_string(r) + ", after the failure of record " + std::to_string(expected) +
            ", was begun");
    }
  }
  std::fflush(stderr);
  _exit(kRoundFailedRight);
}

void runRound(Round* round) {
  gRound = round;
  gFiles = &round->files;
  gMainThread = launcher::currentThreadId();
  seedThisThread(round->seed);

  // The cursor is static and the protocol objects are never freed, because their threads may use
  // them until _exit ends the process.
  static format::RecordCursor cursor;
  auto* writer = new launcher::Writer();
  auto* closers = new launcher::Closers();
  auto* check = new launcher::ReuseCheck();
  auto* prefault = new launcher::Prefault();
  if (format::cursorOpen(cursor, round->attached.data(), round->attached.size()).code != format::kOk) {
    wrong("the archive does not open");
  }
  prefault->threads = round->prefault;
  // Static so that the hook below can read it without a capture; a lambda that captures would not
  // convert to a plain function pointer.
  static Delays hookDelays;
  hookDelays = round->hookDelays;
  cursor.stream.windowHooks = format::StreamWindowHooks{
      prefault,
      [](void* p, unsigned char* window, std::size_t windowBytes, std::size_t offset, std::size_t bytes) {
        // Stalling before the claim shifts its timing against the prefault's own thread, so that
        // either may come first.
        stall(hookDelays);
        launcher::prefaultBeforeFirstUse(static_cast<launcher::Prefault*>(p), window, windowBytes, offset, bytes);
      },
      [](void* p, unsigned char* window) {
        launcher::prefaultWindowGone(static_cast<launcher::Prefault*>(p), window);
      }};
  writer->threads = true;
  writer->closers = closers;
  writer->directories = new launcher::DirectoryCache();
  writer->progress = new launcher::ExtractionProgress();
  if (round->reuse) cursor.existing = launcher::beginReuseCheck(check, kDirectory, kChildPathUnits, true, nullptr);
  auto* checks = new launcher::ChecksAhead();
  launcher::AheadVerdicts verdicts = {nullptr, nullptr};
  if (round->checksAhead) {
    const format::ArchiveStream& s = cursor.stream;
    // The checks ahead take the reuse check's `existing` as an argument and their result replaces
    // it, so beginReuseCheck must have run by now.
    cursor.existing =
        launcher::beginChecksAhead(checks, check, cursor.existing, static_cast<const unsigned char*>(s.in.src),
                                   s.in.size, format::kHeaderBytes + s.in.size, round->aheadProcessors);
    verdicts = launcher::AheadVerdicts{checks, [](void* c, std::uint64_t tablePos, bool wait, format::TableVerdict* v) {
                                         return launcher::aheadVerdict(static_cast<launcher::ChecksAhead*>(c), tablePos,
                                                                       wait, v);
                                       }};
  }
  // Gives the decoder a way to wait until the writer has released the lent bytes up to a stream
  // position.
  cursor.stream.lender =
      format::StreamLender{writer, [](void* w, std::uint64_t through) {
                             launcher::pipelineAwaitRelease(static_cast<launcher::Writer*>(w), through);
                           }};
  // Set up last, since it takes the writer and the verdicts prepared above. Of its two release
  // callbacks, the first returns an answer and the second waits.
  if (round->aheadProcessors != 0) {
    const format::ArchiveStream& s = cursor.stream;
    cursor.stream.ahead = launcher::decodeFramesAhead(
        new launcher::FramesAhead(), static_cast<const unsigned char*>(s.in.src), s.in.size,
        format::kHeaderBytes + s.in.size, round->aheadProcessors,
        launcher::AheadRelease{writer,
                               [](void* w, std::uint64_t through) {
                                 return launcher::pipelineReleased(static_cast<launcher::Writer*>(w), through);
                               },
                               [](void* w, std::uint64_t through) {
                                 launcher::pipelineAwaitRelease(static_cast<launcher::Writer*>(w), through);
                               }},
        verdicts);
  }

  // Without this, a round meant to test the verdicts' choice of frames could pass while decoding
  // one frame after another.
  if (round->checksAhead && cursor.stream.ahead.begin == nullptr) wrong("the frames are not decoded side by side");

  wchar_t path[launcher::kPathUnits];
  for (;;) {
    stall(round->mainDelays);
    const format::Outcome next = format::cursorNext(cursor);
    if (next.code == format::kEnd) break;
    if (next.code != format::kRecord) wrong("the archive does not decode: " + std::to_string(next.code));
    // `records` already counts the record just read, so the first one gives 0. It is set before
    // any planned failure of this record, because failureReported compares it with mainFailAt.
    gMainAt = static_cast<int>(cursor.records - 1);
    if (!launcher::tryBuildPath(path, kDirectory, cursor.name, cursor.nameUnits)) wrong("a path does not fit");
    // A matching file is never opened for writing, so the final judgement sees the bytes it had
    // before the round.
    if (round->reuse && format::cursorExistingMatches(cursor)) {
      launcher::pipelineFlush(writer);
      continue;
    }
    // Piece 0 means failing before pipelineBeginFile, so the writer never hears of this record.
    if (gMainAt == round->mainFailAt && round->mainFailPiece == 0) {
      launcher::fatalError("Error, couldn't decode attached data.");
    }
    launcher::pipelineBeginFile(writer, path, cursor.size, cursor.storedChecksum);
    int pieces = 0;
    // An empty record skips the loop: pipelineBeginFile has already been told its size and
    // checksum.
    for (std::uint64_t remaining = cursor.size; remaining != 0;) {
      const unsigned char* bytes = nullptr;
      std::size_t count = 0;
      // Read before cursorLend, so that it is the stream's count as it stood before this piece was
      // lent.
      const std::uint64_t position = cursor.stream.handed;
      // The limit is 1 to mostLend, never 0, which would make no progress, and it repeats for the
      // same seed. With seed 0, mostLend 4 and 10 bytes remaining it is 1 + 10 % 4 = 3; with 7
      // remaining it is 4.
      const std::uint64_t most =
          round->mostLend == 0
              ? remaining
              : std::min<std::uint64_t>(remaining, 1 + (round->seed * 2654435761u + remaining) % round->mostLend);
      const format::Outcome lent = format::cursorLend(cursor, most, &bytes, &count);
      if (!lent.ok()) wrong("the archive does not decode: " + std::to_string(lent.code));
      launcher::pipelineContents(writer, bytes, count, position);
      // `most` is only an upper bound, so the loop counts down by what was really lent.
      remaining -= count;
      stall(round->mainDelays);
      // Pieces are counted only for the failing record. With mainFailPiece 2 the failure comes
      // after the second piece has gone to the writer.
      if (gMainAt == round->mainFailAt && ++pieces == round->mainFailPiece) {
        launcher::fatalError("Error, couldn't decode attached data.");
      }
    }
    // A record of fewer pieces than the round asked fails after its last.
    if (gMainAt == round->mainFailAt) launcher::fatalError("Error, couldn't decode attached data.");
  }
  // The checks ahead were begun on top of the reuse check, so they end first. pipelineFinish must
  // return before the judgement below reads the files' bytes and flags.
  if (round->checksAhead) launcher::endChecksAhead(checks);
  if (round->reuse) launcher::endReuseCheck(check);
  launcher::pipelineFinish(writer);
  format::cursorClose(cursor);

  // A planned failure ends the process in failureReported, so getting here with one planned means
  // that it was lost.
  if (round->mainFailAt >= 0 || round->files.failOpen >= 0 || round->files.failWrite >= 0) {
    wrong("the failure the round made was never reported");
  }
  for (std::size_t r = 0; r < round->records.size(); ++r) {
    const MemoryFile& f = fileOf(r);
    if (!whole(f, r)) wrong("record " + std::to_string(r) + "'s file does not hold its bytes");
    // Only an opened file needs closing; one kept by the reuse check has neither flag set.
    if (f.opened && !f.closed) wrong("record " + std::to_string(r) + "'s file was written but not closed");
  }
  std::fflush(stderr);
  _exit(kRoundWhole);
}

}  // namespace stress
