// Environment variables and the hand-off to the child (see environment.h).
#include "paths/environment.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>

#include "driver/bounded_text.h"
#include "driver/fatal.h"
#include "paths/own_path.h"

namespace {
// Value buffer of readEnvVarW; main thread only.
wchar_t gValue[kEnvValueUnits];
// ORMIX_ONEFILE_DIRECTORY's value: the own path cut to its directory.
wchar_t gDirectory[kOwnPathUnits];
}  // namespace

void widenNarrow(wchar_t* dest, std::size_t capacity, const char* text) {
  if (capacity == 0) silentAbort();
  dest[0] = 0;
  for (const char* p = text; *p != 0; ++p) {
    const char one[2] = {*p, 0};
    wchar_t wide[2];
    if (std::mbstowcs(wide, one, 2) != 1) silentAbort();
    appendWideChar(dest, capacity, wide[0]);
  }
}

wchar_t* readEnvVarW(const wchar_t* name) {
  gValue[0] = 0;
  const DWORD got = GetEnvironmentVariableW(name, gValue, kEnvValueUnits);
  if (got == 0 || got > kEnvValueUnits) return nullptr;
  const std::size_t n = wideLength(gValue);
  wchar_t* copy = static_cast<wchar_t*>(std::malloc((n + 1) * sizeof(wchar_t)));
  if (copy == nullptr) return nullptr;
  std::wmemcpy(copy, gValue, n + 1);
  return copy;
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
  char text[kPidTextBytes];
  std::snprintf(text, sizeof text, "%ld", static_cast<long>(GetCurrentProcessId()));
  wchar_t wide[kPidTextUnits];
  widenNarrow(wide, kPidTextUnits, text);
  writeEnvVar("ORMIX_ONEFILE_PARENT", wide);
}

void exportLauncherLocation(const wchar_t* argv0) {
  copyWide(gDirectory, kOwnPathUnits, getOwnPath());
  wchar_t* lastSlash = std::wcsrchr(gDirectory, L'\\');
  if (lastSlash != nullptr) *lastSlash = 0;
  writeEnvVar("ORMIX_ONEFILE_DIRECTORY", gDirectory);
  writeEnvVar("ORMIX_ORIGINAL_ARGV0", argv0);
}

std::uint32_t lastError() { return GetLastError(); }
