// One trial of two launchers started at once on the same, empty extraction
// directory: how each of them ended, what the tree looked like once both
// had ended, and whether a later single start repaired it. Shared by the
// test that asserts the guarantees and by the program that measures.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "format/attached_writer.h"

namespace reliability {

// How one launcher of a trial ended.
enum class Outcome {
  kChildVerified,     // its child ran and found every file complete
  kChildSawMismatch,  // its child ran while a file it checks differed
  kOpenFailed,        // "Error, failed to open '<path>' for writing."
  kLaunchFailed,      // "Error, couldn't launch child (...)"
  kUnpackFailed,      // "Error, couldn't unpack file to target path. (...)"
  kOther,             // anything else: see exitCode, out and err
};
constexpr int kOutcomeCount = 6;
const char* outcomeName(Outcome outcome);

struct LauncherEnd {
  Outcome outcome = Outcome::kOther;
  std::uint32_t exitCode = 0;
  std::string out, err;
  std::vector<std::string> mismatched;  // "<name> (<why>)" as the child reported each
  double runMs = 0;                     // from its release from suspension to its end
};

struct Trial {
  std::string setupProblem;  // not empty: the trial could not be run, nothing else is set
  DWORD offsetMs = 0;        // the second launcher was let go this much later
  LauncherEnd first, second;
  bool secondEndedLast = true;  // which of the two ended later
  std::string treeAfterBoth;  // treeDifference once both had ended ("" = correct)
  bool repaired = false;      // a later single start: child verified, tree correct
  std::string repairProblem;
  double aloneMs = 0;         // that single start's run, timed as the two were
};

// How much longer the launcher that ended last ran than a start alone on the
// complete tree: its wait for the other's extraction, plus what the two
// took from each other. Near 0 (below it by noise) when it lost nothing.
double lastLauncherDelayMs(const Trial& t);

// The exit code the checking child returns in a trial when all is well.
constexpr std::uint32_t kTrialChildExit = 42;

// Empties `cache`, creates two suspended starts of `launcher` (output through
// pipes, the child checking against `manifest`), lets the first go, then the
// second `offsetMs` later, waits for both and repairs.
Trial runConcurrentTrial(const std::wstring& launcher, const std::wstring& cache,
                         const std::wstring& manifest, const std::vector<format::Record>& records,
                         DWORD offsetMs);

}  // namespace reliability
