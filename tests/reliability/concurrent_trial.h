// One trial of two launchers started at once on the same, empty extraction
// directory: how each of them ended, what the tree looked like once both
// had ended, and whether a later single start repaired it. Shared by the
// test that asserts the guarantees and by the program that measures.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "format/record_writer.h"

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
  std::string treeAfterBoth;    // treeDifference once both had ended ("" = correct)
  bool repaired = false;        // a later single start: child verified, tree correct
  std::string repairProblem;
  double aloneMs = 0;  // that single start's run, timed as the two were
};

// How much longer the launcher that ended last ran than a start alone on the
// complete tree: its wait for the other's extraction, plus what the two
// took from each other. Near 0 (below it by noise) when it lost nothing.
double lastLauncherDelayMs(const Trial& t);

// Two versions of one application in one versions folder
// ({PROGRAM_DIR}\cache\{VERSION}, launchers packed by the real packer, each
// version the records with a version.txt of its own): the older and the
// newer, started at once, and the older and a kept one packed with
// --keep-old-versions, which make the folders a trial begins with.
struct VersionLaunchers {
  bool ready = false;  // all four packed, the manifests written
  std::wstring cache;
  std::wstring older, newer, olderSetup, keptSetup;
  std::wstring olderManifest, keptManifest, newerManifest;
  std::vector<format::Record> olderRecords, newerRecords;
};
VersionLaunchers makeVersionLaunchers(const std::wstring& dir, const std::vector<format::Record>& records);

// One trial across two versions: the versions folder emptied, the older
// version unpacked, then the kept one (so that the kept one is the newer
// of the two); then the newer version's first start and the older's start
// at once, the older let go `offsetMs` later. The newer's child lingers
// after its check, and its launcher's tidy-up removes the older version
// unless a launcher runs or unpacks it: the older's start races the
// removal of its own folder. Each child checks its own version's tree;
// then the older version alone must verify its tree again.
// What had become of the older version's folder once both had ended, told
// by its main program's file id: the one unpacked before the trial, another
// (removed, then unpacked anew by the older's start), or none (removed once
// the older's launcher had ended).
enum class OlderFolder { kUntouched, kUnpackedAnew, kRemoved };
const char* olderFolderName(OlderFolder what);

struct VersionsTrial {
  std::string setupProblem;
  DWORD offsetMs = 0;
  LauncherEnd older, newer;
  OlderFolder olderFolder = OlderFolder::kUntouched;
  bool repaired = false;
  std::string repairProblem;
};
VersionsTrial runVersionsTrial(const VersionLaunchers& v, DWORD offsetMs);

// The exit code the checking child returns in a trial when all is well.
constexpr std::uint32_t kTrialChildExit = 42;

// Empties `cache`, creates two suspended starts of `launcher` (output through
// pipes, the child checking against `manifest`), lets the first go, then the
// second `offsetMs` later, waits for both and repairs.
Trial runConcurrentTrial(const std::wstring& launcher, const std::wstring& cache, const std::wstring& manifest,
                         const std::vector<format::Record>& records, DWORD offsetMs);

}  // namespace reliability
