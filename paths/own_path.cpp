// The launcher's own path (see own_path.h).
#include "paths/own_path.h"

#include <windows.h>

#include <cstdlib>
#include <cwchar>

#include "base/fatal.h"
#include "base/own_process.h"

namespace launcher {

namespace {
// Filled on the first getOwnPath, on the main thread; read-only after.
wchar_t gOwnPath[kOwnPathUnits];
}  // namespace

void shortenDirectoryPart(wchar_t* path) {
  wchar_t* fileName = nullptr;
  wchar_t* lastSlash = std::wcsrchr(path, L'\\');
  if (lastSlash != nullptr) {
    *lastSlash = 0;
    fileName = heapCopy(lastSlash + 1);
    if (fileName == nullptr) silentAbort();
  }
  const DWORD needed = GetShortPathNameW(path, nullptr, 0);
  if (needed != 0) {
    wchar_t* shortForm = static_cast<wchar_t*>(std::malloc((needed + 1) * sizeof(wchar_t)));
    if (shortForm == nullptr) silentAbort();
    const DWORD got = GetShortPathNameW(path, shortForm, needed);
    if (got > needed) silentAbort();
    if (got != 0) copyWide(path, kOwnPathUnits, shortForm);
    std::free(shortForm);
  }
  if (fileName != nullptr) {
    appendWideChar(path, kOwnPathUnits, L'\\');
    appendWide(path, kOwnPathUnits, fileName);
    std::free(fileName);
  }
}

const wchar_t* getOwnPath() {
  if (gOwnPath[0] != 0) return gOwnPath;
  // A failed query leaves the own path empty; a path cut to fit is refused.
  if (queryModulePath(gOwnPath, kOwnPathUnits) >= kOwnPathUnits) silentAbort();
  shortenDirectoryPart(gOwnPath);
  return gOwnPath;
}

}  // namespace launcher
