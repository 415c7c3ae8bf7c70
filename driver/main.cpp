// The launcher's entry point: one pass through the start-up sequence, then
// the child's exit code as the launcher's own. wWinMain owns the two paths
// that pass between the steps (the extraction directory and the child's
// path) and the start's owners: the extraction (extract.h), the directory's
// lock and guard, and what a person sees; each step gets what it works on.
#include <windows.h>

#include <cstdlib>

#include "archive/extract.h"
#include "archive/own_settings.h"
#include "archive/reading/attached_data.h"
#include "archive/trust/directory_guard.h"
#include "archive/trust/version_hold.h"
#include "archive/trust/extraction_lock.h"
#include "archive/trust/start_calls.h"
#include "archive/versions/old_versions.h"
#include "archive/writing/target_path.h"
#include "base/bounded_text.h"
#include "base/fatal.h"
#include "driver/child.h"
#include "driver/command_line.h"
#include "driver/extraction_spec.h"
#include "driver/start_feedback.h"
#include "paths/environment.h"
#include "paths/expand_spec.h"
#include "window/progress_window.h"

namespace {
// Main thread only, for the whole run: the two paths, and the owners of
// every part's state, handed down by pointer.
wchar_t gExtractionDirectory[launcher::kPathUnits];
wchar_t gChildPath[launcher::kPathUnits];
launcher::Extraction gExtraction;
launcher::ExtractionLock gLock;
launcher::DirectoryGuard gGuard;
launcher::VersionHold gHold;
launcher::StartFeedback gFeedback;
launcher::OldVersions gOldVersions;

// The child is the archive's first record, whether its frame was read or
// stepped over; its path stays empty when the archive holds no file. The
// extraction has made sure that it fits kChildPathUnits.
void findChildPath() {
  using namespace launcher;
  std::size_t units = 0;
  const char16_t* first = extractionFirstRecord(&gExtraction, &units);
  if (first != nullptr && !tryBuildPath(gChildPath, gExtractionDirectory, first, units)) silentAbort();
}
}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  using namespace launcher;
  // Why the order matters. The pid goes into the environment first, since
  // "{PID}" in the spec reads it from there. Expanding the spec and locating
  // the attached data only gather facts; a bad spec is reported right after,
  // ahead of every other failure (locating never fails: a missing resource
  // is the header check's to report), so that a misbuilt launcher always
  // says what is wrong with its spec. A failed handler registration is next,
  // before anything is read or written. The archive is read to its end
  // record before the child's variables are set and the child is started,
  // so that a damaged archive never starts a child. Only the extraction and
  // the writing of the directory's index run under the directory's lock:
  // another launcher on the same directory waits for this one's
  // extraction, never for its application, and for a bounded time only.
  // The index's stamps are listed before the application starts (it may
  // change its own files); the index is written, unflushed, once it has
  // started, so that its writing overlaps the application's start. A
  // launcher packed to run elevated and running so guards its directory
  // from the extraction until its application has ended; one packed
  // asInvoker and started elevated by hand unpacks as any other does.
  // Every start holds its directory, once extracted, until its
  // application has ended, so that it is never renamed or removed under
  // it and others can tell it is in use. The settings decide what a person sees before any
  // failure can be reported, so that even a bad spec's message reaches a
  // double-clicked launcher. The archive is closed only once the child is
  // on its way: that gives its decoding window back (128 MiB of touched
  // pages at the packer's default, whose unmapping the benchmark timed:
  // docs/performance.md), which the child's start need not wait for. Only
  // then, with the child on its way and this start's lock let go, does the
  // tidy-up of the application's versions that no launcher runs begin,
  // below normal priority; once the child has ended it is asked to stop at
  // its next file, and what it leaves a later start finishes.
  wchar_t** argv = __wargv;
  SetDllDirectoryW(L"");  // no DLLs from the current directory
  exportParentPid();
  const wchar_t* spec = compiledExtractionSpec();
  const bool expanded = expandSpec(gExtractionDirectory, spec, kPathUnits);
  const AttachedData attached = findAttachedData();
  const format::LauncherSettings settings = readLauncherSettings();
  const format::MainArguments leading = readMainArguments();
  prepareStartFeedback(&gFeedback, &gExtraction.progress, settings, expanded ? gExtractionDirectory : nullptr);
  if (!expanded) fatalSpecFailed(spec);
  if (!SetConsoleCtrlHandler(consoleCtrlHandler, TRUE)) {
    fatalError("Error, failed to register signal handler.");
  }
  beginExtraction(&gExtraction, attached.bytes, attached.size);
  const bool guarded = settings.elevated && runningElevated();
  lockExtractionDirectory(&gLock, gExtractionDirectory, extractionLockWaitMs());
  if (guarded) guardExtractionDirectory(&gGuard, &gExtraction.created, &gExtraction.directories, gExtractionDirectory);
  beginExtractionIndex(&gExtraction.index, gExtractionDirectory, settings, attached.bytes, attached.size);
  extractArchive(&gExtraction, gExtractionDirectory, kChildPathUnits);
  findChildPath();
  holdVersionFolder(&gHold, gExtractionDirectory);
  listExtractionIndex(&gExtraction.index, extractionReadEveryRecord(&gExtraction));
  progressExtractionOver(&gFeedback.window);
  exportLauncherLocation(argv[0]);
  launchChild(gChildPath, buildChildCommandLine(leading, gExtractionDirectory));
  writeExtractionIndex(&gExtraction.index);
  unlockExtractionDirectory(&gLock);
  endExtraction(&gExtraction);
  startFeedbackChildStarted(&gFeedback);
  startOldVersions(&gOldVersions, gExtractionDirectory, settings);
  const std::uint32_t exitCode = waitForChild();
  stopOldVersions(&gOldVersions);
  releaseExtractionDirectory(&gGuard);
  releaseVersionFolder(&gHold);
  return static_cast<int>(exitCode);
}
