// ormix-concurrent-starts: measures what happens when two launchers start at
// once on the same, empty extraction directory, over many trials, and prints
// the figures. A measurement, not a test: it asserts nothing.
//
//   ormix-concurrent-starts [--trials N] [--max-offset MS] [--seed S] [--small]
//                           [--big-last MB] [--group-kib N] [--versions] [-v]
//
// Each trial empties the extraction directory, creates both launchers
// suspended, lets the first go and the second a random 0..MS milliseconds
// later (0 in every fourth trial), waits for both, records how each ended
// (its child, the checking child, verifies every file it depends on at
// start), checks the tree once both have ended, and runs one more start
// alone to see that it repairs the tree. Trials where anything but two
// verified children came out are printed one by one (all of them with -v).
// Each launcher is timed from its release to its end, and so is the single
// start: what the launcher that ended last took beyond that single start is
// printed as its delay (its wait for the other one's extraction, plus what
// the two took from each other). --small uses a payload of three
// small files instead of the multi-megabyte one; --big-last adds a file of
// MB megabytes at the end of the archive; --group-kib packs it in groups of
// N KiB (many frames, which both starts decode side by side: the first as a
// first start, the one that finds the tree as an update). --versions runs
// the trials across two versions instead (runVersionsTrial: the older
// version's start let go 0..MS ms after the newer's first start, whose
// tidy-up removes the older version meanwhile unless it runs or unpacks)
// and counts what each child found and whether the older version's next
// start verified its tree.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>

#include "tests/reliability/concurrent_trial.h"
#include "tests/reliability/payload.h"
#include "tests/support/fixtures.h"

using namespace reliability;

namespace {

constexpr int kDefaultTrials = 100;
constexpr DWORD kDefaultMaxOffsetMs = 400;
constexpr int kOffsetBuckets = 4;

std::vector<format::Record> smallPayload() {
  std::vector<format::Record> r = {payload()[0]};
  r.push_back({u"data\\a.txt", std::string(20000, 'a')});
  r.push_back({u"data\\b.bin", payload()[1].contents.substr(0, 50000)});
  return r;
}

// Incompressible, so that writing it takes as long as its size says.
std::string bigFile(int megabytes) {
  std::mt19937_64 gen(megabytes);
  std::string s(static_cast<std::size_t>(megabytes) << 20, '\0');
  for (std::size_t i = 0; i + 8 <= s.size(); i += 8) {
    const std::uint64_t v = gen();
    std::memcpy(&s[i], &v, 8);
  }
  return s;
}

struct Counts {
  int notRun = 0;  // trials whose set-up failed; counted nowhere else
  int trials = 0;
  int outcomes[kOutcomeCount] = {};
  int bothVerified = 0;
  int treeWrongAfterBoth = 0;
  int notRepaired = 0;
  std::vector<double> delaysMs;  // lastLauncherDelayMs of every trial
  std::vector<double> aloneMs;   // the single start's run of every trial
};

// The value below which `share` of `values` lie (nearest rank).
double percentile(std::vector<double> values, double share) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t rank = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1) + 0.5);
  return values[rank];
}

void printCounts(const char* title, const Counts& c) {
  std::printf("%s: %d trials (%d launchers)\n", title, c.trials, 2 * c.trials);
  for (int i = 0; i < kOutcomeCount; ++i) {
    if (c.outcomes[i] == 0) continue;
    std::printf("  %-40s %5d launchers (%5.1f %%)\n", outcomeName(static_cast<Outcome>(i)), c.outcomes[i],
                100.0 * c.outcomes[i] / (2 * c.trials));
  }
  std::printf("  both children ran on a complete tree     %5d trials\n", c.bothVerified);
  std::printf("  tree wrong once both had ended           %5d trials\n", c.treeWrongAfterBoth);
  std::printf("  not repaired by a later single start     %5d trials\n", c.notRepaired);
  std::printf(
      "  delay of the launcher that ended last    median %.0f ms, 90 %% %.0f ms, max %.0f ms "
      "(a single start took median %.0f ms)\n",
      percentile(c.delaysMs, 0.5), percentile(c.delaysMs, 0.9), percentile(c.delaysMs, 1.0),
      percentile(c.aloneMs, 0.5));
  if (c.notRun > 0) std::printf("  (%d more trials could not be set up)\n", c.notRun);
}

void add(Counts* c, const Trial& t) {
  if (!t.setupProblem.empty()) {
    ++c->notRun;
    return;
  }
  ++c->trials;
  ++c->outcomes[static_cast<int>(t.first.outcome)];
  ++c->outcomes[static_cast<int>(t.second.outcome)];
  c->bothVerified += t.first.outcome == Outcome::kChildVerified && t.second.outcome == Outcome::kChildVerified;
  c->treeWrongAfterBoth += !t.treeAfterBoth.empty();
  c->notRepaired += !t.repaired;
  if (t.repaired) {  // else the single start's time says nothing
    c->delaysMs.push_back(lastLauncherDelayMs(t));
    c->aloneMs.push_back(t.aloneMs);
  }
}

std::string describe(const LauncherEnd& e) {
  std::string s = outcomeName(e.outcome);
  for (const auto& name : e.mismatched) s += " " + name;
  if (e.outcome == Outcome::kOther || e.outcome == Outcome::kLaunchFailed || e.outcome == Outcome::kOpenFailed ||
      e.outcome == Outcome::kUnpackFailed) {
    char code[32];
    std::snprintf(code, sizeof code, " [0x%08x] ", e.exitCode);
    std::string text = e.out + e.err;
    for (auto& ch : text) ch = ch == '\r' || ch == '\n' ? ' ' : ch;
    s += code + text;
  }
  return s;
}

int runVersions(const std::vector<format::Record>& records, int trials, DWORD maxOffset, unsigned long long seed,
                bool verbose) {
  const std::wstring dir = testsupport::freshDir(L"concurrent-versions");
  const VersionLaunchers v = makeVersionLaunchers(dir, records);
  std::printf(
      "two versions at once, the older removed meanwhile: %d trials, payload %zu files / %llu bytes, the "
      "older start 0..%lu ms after the newer, seed %llu\n",
      trials, records.size() + 1, static_cast<unsigned long long>(payloadBytes(records)), maxOffset, seed);
  std::fflush(stdout);
  std::mt19937_64 rng(seed);
  int run = 0, notRun = 0, notRepaired = 0;
  int older[kOutcomeCount] = {}, newer[kOutcomeCount] = {}, folders[3] = {};
  for (int i = 0; i < trials; ++i) {
    const DWORD offset = i % 4 == 0 || maxOffset == 0 ? 0 : static_cast<DWORD>(rng() % (maxOffset + 1));
    const VersionsTrial t = runVersionsTrial(v, offset);
    if (!t.setupProblem.empty()) {
      ++notRun;
      std::printf("trial %3d: not run: %s\n", i + 1, t.setupProblem.c_str());
      std::fflush(stdout);
      continue;
    }
    ++run;
    ++older[static_cast<int>(t.older.outcome)];
    ++newer[static_cast<int>(t.newer.outcome)];
    notRepaired += !t.repaired;
    ++folders[static_cast<int>(t.olderFolder)];
    const bool unusual =
        t.older.outcome != Outcome::kChildVerified || t.newer.outcome != Outcome::kChildVerified || !t.repaired;
    if (verbose || unusual) {
      std::printf("trial %3d (+%3lu ms): older: %s | newer: %s | older's folder %s%s%s\n", i + 1, t.offsetMs,
                  describe(t.older).c_str(), describe(t.newer).c_str(), olderFolderName(t.olderFolder),
                  t.repaired ? "" : " | NOT REPAIRED: ", t.repairProblem.c_str());
      std::fflush(stdout);
    }
  }
  std::printf("across two versions: %d trials\n", run);
  for (int i = 0; i < kOutcomeCount; ++i) {
    if (older[i] + newer[i] == 0) continue;
    std::printf("  %-40s older %5d, newer %5d\n", outcomeName(static_cast<Outcome>(i)), older[i], newer[i]);
  }
  for (int i = 0; i < 3; ++i) {
    std::printf("  the older's folder %-40s %5d trials\n", olderFolderName(static_cast<OlderFolder>(i)), folders[i]);
  }
  std::printf("  older version not verified by its next start alone %5d trials\n", notRepaired);
  if (notRun > 0) std::printf("  (%d more trials could not be set up)\n", notRun);
  endProcessesBelow(v.cache);
  testsupport::removeTree(dir);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  int trials = kDefaultTrials;
  DWORD maxOffset = kDefaultMaxOffsetMs;
  unsigned long long seed = GetTickCount64();
  bool small = false, verbose = false, versions = false;
  int bigLastMb = 0;
  std::uint64_t groupBytes = 0;
  for (int i = 1; i < argc; ++i) {
    const std::wstring a = argv[i];
    if (a == L"--trials" && i + 1 < argc) trials = _wtoi(argv[++i]);
    else if (a == L"--max-offset" && i + 1 < argc) maxOffset = static_cast<DWORD>(_wtoi(argv[++i]));
    else if (a == L"--seed" && i + 1 < argc) seed = _wcstoui64(argv[++i], nullptr, 10);
    else if (a == L"--small") small = true;
    else if (a == L"--big-last" && i + 1 < argc) bigLastMb = _wtoi(argv[++i]);
    else if (a == L"--group-kib" && i + 1 < argc) groupBytes = static_cast<std::uint64_t>(_wtoi(argv[++i])) << 10;
    else if (a == L"--versions") versions = true;
    else if (a == L"-v") verbose = true;
    else {
      std::fprintf(stderr,
                   "usage: ormix-concurrent-starts [--trials N] [--max-offset MS] [--seed S] [--small] "
                   "[--big-last MB] [--group-kib N] [--versions] [-v]\n");
      return 2;
    }
  }
  std::vector<format::Record> records = small ? smallPayload() : payload();
  if (bigLastMb > 0) records.push_back({u"data\\zz_big.pak", bigFile(bigLastMb)});
  if (versions) return runVersions(records, trials, maxOffset, seed, verbose);
  const std::wstring dir = testsupport::freshDir(L"concurrent");
  const std::wstring launcher = makeCacheLauncher(dir, records, groupBytes);
  const std::wstring manifest = dir + L"\\manifest.txt";
  testsupport::writeFile(manifest, manifestOf(records));
  const std::wstring cache = cacheDir(dir);
  std::printf(
      "two launchers at once on an empty extraction directory: %d trials, payload %zu files / %llu bytes, "
      "second start 0..%lu ms later, seed %llu\n",
      trials, records.size(), static_cast<unsigned long long>(payloadBytes(records)), maxOffset, seed);
  std::fflush(stdout);

  std::mt19937_64 rng(seed);
  Counts all, byOffset[kOffsetBuckets];
  std::map<std::string, int> mismatchedFiles, openFailedFiles;
  for (int i = 0; i < trials; ++i) {
    const DWORD offset = i % 4 == 0 || maxOffset == 0 ? 0 : static_cast<DWORD>(rng() % (maxOffset + 1));
    const Trial t = runConcurrentTrial(launcher, cache, manifest, records, offset);
    add(&all, t);
    add(&byOffset[maxOffset == 0 ? 0 : std::min<int>(kOffsetBuckets - 1, offset * kOffsetBuckets / (maxOffset + 1))],
        t);
    for (const LauncherEnd* e : {&t.first, &t.second}) {
      for (const auto& name : e->mismatched) ++mismatchedFiles[name];
      if (e->outcome == Outcome::kOpenFailed) {
        const std::size_t at = e->err.find("\\cache\\");
        ++openFailedFiles[at == std::string::npos ? e->err : e->err.substr(at + 7, e->err.find('\'', at) - at - 7)];
      }
    }
    if (!t.setupProblem.empty()) {
      std::printf("trial %3d: not run: %s\n", i + 1, t.setupProblem.c_str());
      std::fflush(stdout);
      continue;
    }
    const bool unusual = t.first.outcome != Outcome::kChildVerified || t.second.outcome != Outcome::kChildVerified ||
                         !t.treeAfterBoth.empty() || !t.repaired;
    if (verbose || unusual) {
      std::printf("trial %3d (+%3lu ms): first: %s | second: %s | delay %.0f ms%s%s%s\n", i + 1, t.offsetMs,
                  describe(t.first).c_str(), describe(t.second).c_str(), lastLauncherDelayMs(t),
                  t.treeAfterBoth.empty() ? "" : (" | tree after both: " + t.treeAfterBoth).c_str(),
                  t.repaired ? "" : " | NOT REPAIRED: ", t.repairProblem.c_str());
      std::fflush(stdout);
    }
  }
  std::printf("\n");
  printCounts("all trials", all);
  for (int b = 0; b < kOffsetBuckets && maxOffset > 0; ++b) {
    char title[96];
    std::snprintf(title, sizeof title, "second start %lu..%lu ms later", b * (maxOffset + 1) / kOffsetBuckets,
                  (b + 1) * (maxOffset + 1) / kOffsetBuckets - 1);
    if (byOffset[b].trials > 0) printCounts(title, byOffset[b]);
  }
  if (!mismatchedFiles.empty()) {
    std::printf("files a child found differing or could not open:\n");
    for (const auto& kv : mismatchedFiles) std::printf("  %-48s %d\n", kv.first.c_str(), kv.second);
  }
  if (!openFailedFiles.empty()) {
    std::printf("files a launcher failed to open for writing:\n");
    for (const auto& kv : openFailedFiles) std::printf("  %-32s %d\n", kv.first.c_str(), kv.second);
  }
  endProcessesBelow(cache);
  testsupport::removeTree(dir);
  return 0;
}
