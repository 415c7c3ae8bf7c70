// Environment variables and the hand-off to the child (see environment.h).
#include "paths/environment.h"

#include <windows.h>

#include <cwchar>

#include "base/bounded_text.h"
#include "base/own_process.h"
#include "paths/own_path.h"

namespace launcher {

namespace {
// Value buffer of readEnvVarW; main thread only.
wchar_t gValue[kEnvValueUnits];
// ORMIX_ONEFILE_DIRECTORY's value: the own path cut to its directory.
wchar_t gDirectory[kOwnPathUnits];
}  // namespace

wchar_t* readEnvVarW(const wchar_t* name) {
  gValue[0] = 0;
  const DWORD got = GetEnvironmentVariableW(name, gValue, kEnvValueUnits);
  if (got == 0 || got > kEnvValueUnits) return nullptr;
  return heapCopy(gValue);  // none when the copy can't be had
}

wchar_t* readEnvVar(const char* name) {
  wchar_t wideName[kEnvNameUnits];
  widenNarrow(wideName, kEnvNameUnits, name);
  return readEnvVarW(wideName);
}

void writeEnvVar(const char* name, const wchar_t* value) {
  wchar_t wideName[kEnvNameUnits];
  widenNarrow(wideName, kEnvNameUnits, name);
  SetEnvironmentVariableW(wideName, value);
}

void exportParentPid() {
  wchar_t pid[kPidTextUnits];
  formatOwnPid(pid);
  writeEnvVar("ORMIX_ONEFILE_PARENT", pid);
}

void exportLauncherLocation(const wchar_t* argv0) {
  copyWide(gDirectory, kOwnPathUnits, getOwnPath());
  wchar_t* lastSlash = std::wcsrchr(gDirectory, L'\\');
  if (lastSlash != nullptr) *lastSlash = 0;
  writeEnvVar("ORMIX_ONEFILE_DIRECTORY", gDirectory);
  writeEnvVar("ORMIX_ORIGINAL_ARGV0", argv0);
}

}  // namespace launcher
