// The stress tests of the launcher's thread protocols, for the host build
// under ThreadSanitizer:
//
//   ormix_thread_stress PROTOCOL ROUNDS [SEED]
//
// runs ROUNDS rounds (stress_round.h), each in a child process, with random
// archives, delays and failures shaped for PROTOCOL:
//   ring      the writer's ring of messages, filled by many files of long
//             names, with a slow writer in some rounds and a fast one in others
//   lending   the decoder's window lent to the writer, windows of 1 to 4 KiB
//             so that its cycles wrap all the time
//   prefault  the window faulted in by a thread of its own racing the
//             decoder's first writes for each chunk
//   reuse     the reuse check's claims: files already there (matching,
//             changed, cut, missing) checked by two threads and the decoder
//   closers   the closers' queue, kept full by slow closes
//   failures  a failure on the writer's side (an open, a write) or the
//             decoder's, or both, at every step
//   ahead     frames decoded side by side on 2 to 8 processors: groups of a
//             few KiB (many frames, each handed to a thread, read in order and
//             lent to the writer until it gives their memory back), a slow
//             writer or a slow reader, and in some rounds a writer's failure;
//             the archives' groups compressed at once in some rounds
//   update    an update on 2 to 8 processors: files already there (as in
//             reuse), the record tables checked ahead by several threads and
//             the cursor, their verdicts choosing the frames decoded side by
//             side, each up to its last file to write (waiting there, or
//             going on when the cursor wants more, or stopped when it
//             leaves), with slow reads, a slow writer and in some rounds a
//             writer's failure
// Each round checks every file's bytes against its record, or the failure
// reported against the first one made. A sanitizer's report ends the round
// (halt_on_error) and so the test. Exit status 0 when every round held.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "archive/writing/target_path.h"
#include "base/bounded_text.h"
#include "format/record_writer.h"
#include "format/attached_format.h"
#include "tests/host/stress/stress_round.h"

namespace {

using stress::Round;

std::string contentsOf(std::mt19937_64& rng, std::size_t size) {
  std::string s(size, '\0');
  // Runs of a repeated byte and of noise: both a compressor's matches and
  // literals, so that blocks of every kind and size come out.
  for (std::size_t i = 0; i < size;) {
    const std::size_t run = std::min<std::size_t>(size - i, 1 + rng() % 3000);
    const bool noise = rng() % 2 == 0;
    const char fill = static_cast<char>(rng());
    if (noise) {
      for (std::size_t j = 0; j < run; j += 8) {
        const std::uint64_t bits = rng();
        std::memcpy(&s[i + j], &bits, std::min<std::size_t>(8, run - j));
      }
    } else {
      std::memset(&s[i], fill, run);
    }
    i += run;
  }
  return s;
}

std::u16string nameOf(std::size_t index, std::size_t extraUnits) {
  std::u16string name = u"d" + std::u16string(1, static_cast<char16_t>(u'0' + index % 4)) + u"\\f";
  for (char c : std::to_string(index)) name.push_back(static_cast<char16_t>(c));
  name += std::u16string(extraUnits, u'n');
  return name + u".bin";
}

bool plan(const std::string& protocol, std::uint64_t seed, Round* r) {
  std::mt19937_64 rng(seed);
  r->seed = seed;
  auto chance = [&rng](int in) { return static_cast<int>(rng() % 1000) < in; };
  std::size_t files = 1 + rng() % 40;
  std::size_t mostSize = 20000;
  std::size_t nameExtra = 0;
  format::CompressOptions options;
  options.level = 1;
  options.threads = 0;
  options.windowLog = 17;
  options.groupBytes = 0;
  if (protocol == "ring") {
    // Long names of small files fill the 1 MiB ring with new files'
    // messages before the window's lending holds the decoder back.
    options.windowLog = 20;
    files = 300 + rng() % 400;
    nameExtra = 500 + rng() % 500;
    mostSize = 64;
    const bool slowWriter = chance(500);
    r->files.writeDelays = slowWriter ? stress::Delays{600, 300} : stress::Delays{0, 0};
    r->mainDelays = slowWriter ? stress::Delays{0, 0} : stress::Delays{50, 100};
  } else if (protocol == "lending") {
    options.windowLog = 10 + static_cast<int>(rng() % 3);
    mostSize = 60000;
    r->mostLend = 1 + rng() % 6000;
    r->files.writeDelays = {static_cast<int>(rng() % 200), 100};
    r->mainDelays = {static_cast<int>(rng() % 100), 50};
  } else if (protocol == "prefault") {
    options.windowLog = 18 + static_cast<int>(rng() % 3);
    files = 1 + rng() % 8;
    mostSize = 600000;
    r->prefault = true;
    r->hookDelays = {500, 300};
    r->mainDelays = {static_cast<int>(rng() % 100), 100};
  } else if (protocol == "reuse") {
    options.groupBytes = 4096 + rng() % 60000;
    files = 2 + rng() % 60;
    mostSize = 8000;
    r->reuse = true;
    r->files.readDelays = {static_cast<int>(rng() % 300), 100};
    r->files.writeDelays = {static_cast<int>(rng() % 100), 100};
    r->mainDelays = {static_cast<int>(rng() % 100), 50};
  } else if (protocol == "closers") {
    files = 100 + rng() % 200;
    mostSize = 500;
    r->files.closeDelays = {800, 200};
  } else if (protocol == "ahead") {
    options.groupBytes = 2048 + rng() % 40000;
    files = 2 + rng() % 150;
    mostSize = 30000;
    r->aheadProcessors = 2 + static_cast<unsigned>(rng() % 7);
    // The packer's side too: in some rounds the archive's groups are
    // compressed at once, on 2 to 8 threads.
    options.threads = chance(500) ? 0 : 2 + static_cast<int>(rng() % 7);
    r->mostLend = chance(500) ? 0 : 1 + rng() % 8000;
    r->files.writeDelays = {static_cast<int>(rng() % 300), 100};
    r->mainDelays = {static_cast<int>(rng() % 100), 50};
  } else if (protocol == "update") {
    options.groupBytes = 2048 + rng() % 30000;
    files = 2 + rng() % 120;
    mostSize = 12000;
    r->reuse = true;
    r->checksAhead = true;
    r->aheadProcessors = 2 + static_cast<unsigned>(rng() % 7);
    r->mostLend = chance(500) ? 0 : 1 + rng() % 8000;
    r->files.readDelays = {static_cast<int>(rng() % 300), 100};
    r->files.writeDelays = {static_cast<int>(rng() % 300), 100};
    r->mainDelays = {static_cast<int>(rng() % 100), 50};
  } else if (protocol == "failures") {
    files = 2 + rng() % 30;
    options.windowLog = 10 + static_cast<int>(rng() % 8);
    r->mostLend = 1 + rng() % 5000;
    r->files.writeDelays = {static_cast<int>(rng() % 200), 100};
    r->files.closeDelays = {static_cast<int>(rng() % 200), 100};
    r->mainDelays = {static_cast<int>(rng() % 200), 100};
  } else {
    return false;
  }

  for (std::size_t i = 0; i < files; ++i) {
    const std::size_t size = rng() % 8 == 0 ? 0 : rng() % (mostSize + 1);
    r->records.push_back({nameOf(i, nameExtra), contentsOf(rng, size)});
  }
  std::string error;
  if (!format::buildAttachedData(r->records, options, &r->attached, &error)) {
    std::fprintf(stderr, "cannot build the round's archive: %s\n", error.c_str());
    std::exit(2);
  }
  for (std::size_t i = 0; i < r->records.size(); ++i) {
    stress::MemoryFile f;
    wchar_t path[launcher::kPathUnits];
    const format::Record& record = r->records[i];
    const std::u16string& name = record.name;
    if (!launcher::tryBuildPath(path, L"C:\\x", name.c_str(), name.size())) std::exit(2);
    f.path = path;
    f.record = static_cast<int>(i);
    if (r->reuse && !chance(200)) {
      // There already: as the record has it, changed in one byte, or cut.
      f.existed = true;
      f.bytes = record.contents;
      // An update changes few files: most frames are stepped over or cut.
      const int how = protocol == "update" && rng() % 3 != 0 ? 0 : static_cast<int>(rng() % 4);
      if (how == 1 && !f.bytes.empty()) f.bytes[rng() % f.bytes.size()] ^= 0x20;
      if (how == 2 && !f.bytes.empty()) f.bytes.pop_back();
    }
    r->files.byPath[f.path] = r->files.files.size();
    r->files.files.push_back(f);
  }
  if ((protocol == "ahead" || protocol == "update") && chance(300)) {
    // A failure where a file is written (an update writes only those that differ).
    std::vector<std::size_t> written;
    for (std::size_t i = 0; i < files; ++i) {
      const stress::MemoryFile& f = r->files.files[i];
      if (!f.existed || f.bytes != r->records[i].contents) written.push_back(i);
    }
    if (written.empty()) return true;
    const std::size_t at = written[rng() % written.size()];
    if (r->records[at].contents.empty() || rng() % 2 == 0) {
      r->files.failOpen = static_cast<int>(at);
    } else {
      r->files.failWrite = static_cast<int>(at);
      r->files.failWriteCall = 1;
    }
  }
  if (protocol == "failures") {
    // The writer's side, the decoder's, or both (the writer's first).
    const int kind = static_cast<int>(rng() % 3);
    const int n = static_cast<int>(files);
    const int writerAt = static_cast<int>(rng() % n);
    if (kind != 1) {
      const std::string& c = r->records[writerAt].contents;
      if (rng() % 2 == 0 || c.empty()) {
        r->files.failOpen = writerAt;
      } else {
        r->files.failWrite = writerAt;
        r->files.failWriteCall = 1;  // the writer joins adjacent pieces: its first write is sure to come
      }
    }
    if (kind != 0) {
      const int from = kind == 2 ? writerAt + 1 : 0;
      if (from < n) {
        r->mainFailAt = from + static_cast<int>(rng() % (n - from));
        r->mainFailPiece = static_cast<int>(rng() % 4);
      }
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(
        stderr, "usage: ormix_thread_stress ring|lending|prefault|reuse|closers|failures|ahead|update ROUNDS [SEED]\n");
    return 2;
  }
  const std::string protocol = argv[1];
  const long rounds = std::strtol(argv[2], nullptr, 10);
  const std::uint64_t firstSeed = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1;
  long failed = 0;
  for (long i = 0; i < rounds; ++i) {
    Round* round = new Round();
    if (!plan(protocol, firstSeed + static_cast<std::uint64_t>(i), round)) {
      std::fprintf(stderr, "unknown protocol '%s'\n", protocol.c_str());
      return 2;
    }
    const bool failing = round->mainFailAt >= 0 || round->files.failOpen >= 0 || round->files.failWrite >= 0;
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) stress::runRound(round);
    int status = 0;
    waitpid(child, &status, 0);
    const int want = failing ? stress::kRoundFailedRight : stress::kRoundWhole;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != want) {
      std::fprintf(stderr, "%s: round %ld (seed %llu) ended with %s %d, expected status %d\n", protocol.c_str(), i,
                   static_cast<unsigned long long>(round->seed), WIFEXITED(status) ? "status" : "signal",
                   WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status), want);
      ++failed;
      if (failed >= 3) break;
    }
    delete round;
  }
  std::printf("%s: %ld rounds, %ld failed\n", protocol.c_str(), rounds, failed);
  return failed == 0 ? 0 : 1;
}
