// The tidy-up of versions no launcher runs (see old_versions.h).
#include "archive/versions/old_versions.h"

#include <windows.h>

#include "archive/versions/relative_files.h"

namespace launcher {

namespace {

// The tidy-up's stack: its large state lies in OldVersions, its deepest
// frame holds a name of kNameUnits and a listing entry.
constexpr std::size_t kTidyStackBytes = 256 << 10;

void tidy(OldVersions* old) {
  VersionPlace place;
  if (!findVersionPlace(old->directory, old->settings, &place)) return;
  const std::size_t count = findSiblingVersions(&old->found, old->directory, old->settings, false);
  if (count == 0) return;
  // The versions folder as this start reached it, with its backslash (a
  // drive's root needs one); the path down to it is the start's own.
  copyWide(old->versionsFolder, kPathUnits, L"");
  appendWideUnits(old->versionsFolder, kPathUnits, old->directory, place.versionAt);
  HANDLE versions = CreateFileW(old->versionsFolder, FILE_LIST_DIRECTORY | FILE_TRAVERSE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (versions != INVALID_HANDLE_VALUE) {
    // Newest index first: the first complete one stays.
    std::size_t kept = count;
    for (std::size_t i = 0; i < count && kept == count; ++i) {
      if (old->found.items[i].view.header.complete) kept = i;
    }
    for (std::size_t i = count; i-- > 0 && atomicLoad(old->stop) == 0;) {
      const SiblingVersion& sibling = old->found.items[i];
      if (i == kept || (!sibling.view.header.complete && sibling.view.header.count == 0)) continue;
      removeVersion(&old->removal, versions, sibling.directory, sibling.directory + place.versionAt,
                    old->settings.application, &old->stop);
    }
    CloseHandle(versions);
  }
  releaseSiblingVersions(&old->found);
}

void runTidy(void* context) {
  OldVersions* old = static_cast<OldVersions*>(context);
  tidy(old);
  setEvent(&old->ended);
}

}  // namespace

void startOldVersions(OldVersions* old, const wchar_t* directory, const format::LauncherSettings& settings) {
  VersionPlace place;
  if (settings.keepOldVersions || !findVersionPlace(directory, settings, &place)) return;
  if (!bindRelativeCalls() || !makeEvent(&old->ended)) return;
  old->directory = directory;
  old->settings = settings;
  if (!startThread(&old->thread, kTidyStackBytes, runTidy, old)) return;
  setThreadLow(&old->thread, true);
}

void stopOldVersions(OldVersions* old) {
  if (!threadStarted(old->thread)) return;
  atomicStore(old->stop, 1u);
  setThreadLow(&old->thread, false);
  if (waitForEventFor(&old->ended, kOldVersionsStopWaitMs)) {
    joinThread(&old->thread);
  } else {
    detachThread(&old->thread);
  }
}

}  // namespace launcher
