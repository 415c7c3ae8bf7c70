// The tidy-up of the application's other versions that no launcher runs,
// once this start's application has started: on a thread of its own below
// normal priority, so that it takes nothing from the application's start,
// and never what the start waits for: the launcher's exit code is the
// child's, and a failure here is silent (it is housekeeping; whatever it
// leaves, a later start looks at again).
//
// Which versions go: the siblings (sibling_versions.h: folders of the
// identifier's form beside this start's own, whose index is sound and of
// this application) ordered by their index's last-write time, which the
// launcher itself sets whenever it writes a version's tree or index (a
// folder's own times change with whatever the application writes into
// it). The newest complete one stays, so that going back one version (or,
// from an older launcher, forward again) stays cheap; every other complete
// one goes, oldest first, and so does one whose removal was cut short (an
// incomplete index that still lists files). An incomplete index that lists
// none is a start's that was cut short: that version is left for its own
// next start to repair. A folder without such an index is never looked at
// again. Each goes by the protocol of version_removal.h, which passes over
// a version that a launcher extracts into or runs.
//
// Nothing happens for a launcher packed with --keep-old-versions, one
// without identities, or one whose spec doesn't place {VERSION} as a whole
// folder (no siblings can be found).
#pragma once

#include <cstdint>

#include "archive/versions/sibling_versions.h"
#include "archive/versions/version_removal.h"
#include "base/threads.h"
#include "format/launcher_settings.h"

namespace launcher {

// How long the launcher, once its application has ended, waits for a
// tidy-up under way to reach its next file (its thread raised to normal
// priority): a file's removal takes a fraction of a millisecond; past this
// the launcher ends anyway, the tidy-up cut short where it stands.
constexpr std::uint32_t kOldVersionsStopWaitMs = 1000;

// The driver's (static storage, all zero at first).
struct OldVersions {
  Thread thread;
  Event ended;
  Atomic<std::uint32_t> stop;
  const wchar_t* directory;  // this start's extraction directory
  format::LauncherSettings settings;
  SiblingVersions found;
  VersionRemoval removal;
  wchar_t versionsFolder[kPathUnits];
};

// Starts the tidy-up beside `directory` (which stays as it is until
// stopOldVersions), if `settings` ask for one. Main thread, once the
// application has started and this start's lock is let go.
void startOldVersions(OldVersions* old, const wchar_t* directory, const format::LauncherSettings& settings);

// Once the application has ended: asks the tidy-up to stop at its next
// file and waits for it, at most kOldVersionsStopWaitMs.
void stopOldVersions(OldVersions* old);

}  // namespace launcher
