// The launcher's own path (see own_path.h).
#include "paths/own_path.h"

#include <windows.h>

#include <cstdlib>
#include <cwchar>

#include "driver/bounded_text.h"
#include "driver/fatal.h"

namespace {
// Filled on the first getOwnPath, on the main thread; read-only after.
wchar_t gOwnPath[kOwnPathUnits];

wchar_t* heapCopy(const wchar_t* text) {
  const std::size_t n = wideLength(text);
  wchar_t* copy = static_cast<wchar_t*>(std::malloc((n + 1) * sizeof(wchar_t)));
  if (copy == nullptr) silentAbort();
  std::wmemcpy(copy, text, n + 1);
  return copy;
}
}  // namespace

void shortenDirectoryPart(wchar_t* path) {
  wchar_t* fileName = nullptr;
  wchar_t* lastSlash = std::wcsrchr(path, L'\\');
  if (lastSlash != nullptr) {
    *lastSlash = 0;
    fileName = heapCopy(lastSlash + 1);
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
  GetModuleFileNameW(nullptr, gOwnPath, kOwnPathUnits);
  if (std::wmemchr(gOwnPath, 0, kOwnPathUnits) == nullptr) silentAbort();
  shortenDirectoryPart(gOwnPath);
  return gOwnPath;
}
