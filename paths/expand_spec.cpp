// Extraction-spec expansion (see expand_spec.h).
#include "paths/expand_spec.h"

#include <windows.h>
#include <shlobj.h>

#include <cstdio>
#include <cwchar>
#include <cwctype>

#include "driver/bounded_text.h"
#include "driver/fatal.h"
#include "paths/environment.h"
#include "paths/shell_calls.h"

namespace {

// "%lld" of a 64-bit count: at most 20 characters and the NUL.
constexpr std::size_t kTimeTextUnits = 21;

enum Key { kKeyNone, kKeyTemp, kKeyProgram, kKeyProgramBase, kKeyProgramDir, kKeyPid, kKeyHome,
           kKeyCacheDir, kKeyTime };

bool sameAsciiNoCase(const wchar_t* key, const char* name) {
  for (;; ++key, ++name) {
    wchar_t a = *key;
    wchar_t b = static_cast<unsigned char>(*name);
    if (a >= L'a' && a <= L'z') a = a - L'a' + L'A';
    if (a != b) return false;
    if (a == 0) return true;
  }
}

Key lookUp(const wchar_t* key) {
  static const struct { const char* name; Key key; } kKeys[] = {
      {"TEMP", kKeyTemp},         {"PROGRAM", kKeyProgram}, {"PROGRAM_BASE", kKeyProgramBase},
      {"PROGRAM_DIR", kKeyProgramDir}, {"PID", kKeyPid},    {"HOME", kKeyHome},
      {"CACHE_DIR", kKeyCacheDir}, {"TIME", kKeyTime}};
  for (const auto& k : kKeys) {
    if (sameAsciiNoCase(key, k.name)) return k.key;
  }
  return kKeyNone;
}

// Appends a value; one that does not fit with its NUL is a silent abort.
void appendValue(wchar_t* output, std::size_t capacity, const wchar_t* value) {
  appendWide(output, capacity, value);
}

void requireDigits(const wchar_t* value) {
  for (const wchar_t* p = value; *p != 0; ++p) {
    if (!std::iswdigit(*p)) silentAbort();
  }
}

void appendPid(wchar_t* output, std::size_t capacity) {
  const wchar_t* inherited = readEnvVar("ORMIX_ONEFILE_PARENT");
  if (inherited != nullptr) {
    requireDigits(inherited);
    appendValue(output, capacity, inherited);
    return;
  }
  char text[kPidTextBytes];
  std::snprintf(text, sizeof text, "%ld", static_cast<long>(GetCurrentProcessId()));
  wchar_t wide[kPidTextUnits];
  widenNarrow(wide, kPidTextUnits, text);
  for (const wchar_t* p = wide; *p != 0; ++p) appendWideChar(output, capacity, *p);
}

void appendTime(wchar_t* output, std::size_t capacity) {
  const wchar_t* inherited = readEnvVar("ORMIX_ONEFILE_START");
  if (inherited != nullptr) {
    requireDigits(inherited);
    appendValue(output, capacity, inherited);
    return;
  }
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  const long long stamp =
      static_cast<long long>((static_cast<unsigned long long>(now.dwHighDateTime) << 32) |
                             now.dwLowDateTime);
  wchar_t text[kTimeTextUnits];
  std::swprintf(text, kTimeTextUnits, L"%lld", stamp);
  writeEnvVar("ORMIX_ONEFILE_START", text);
  appendValue(output, capacity, text);
}

void trimTrailingBackslashes(wchar_t* output) {
  std::size_t n = wideLength(output);
  while (n > 0 && output[n - 1] == L'\\') output[--n] = 0;
}

// Writes the value of `key` at the end of `output`.
bool appendKeyValue(wchar_t* output, std::size_t capacity, Key key) {
  const std::size_t used = wideLength(output);
  wchar_t* end = output + used;
  const std::size_t freeUnits = capacity - used;
  switch (key) {
    case kKeyNone:
      return false;
    case kKeyTemp:
      // A failed query, or a path that does not fit, adds nothing.
    {
      const DWORD got = GetTempPathW(static_cast<DWORD>(freeUnits), end);
      if (got == 0 || got >= freeUnits) *end = 0;
    }
      trimTrailingBackslashes(output);
      return true;
    case kKeyProgram: {
      const DWORD got = GetModuleFileNameW(nullptr, end, static_cast<DWORD>(freeUnits));
      if (got == 0) return false;
      // A path longer than the free space is taken as the query cut it. Some
      // systems (older Windows, Wine) cut it without a NUL; end it within the
      // free space here so the cut text is what the output holds.
      if (got >= freeUnits) end[freeUnits - 1] = 0;
      return true;
    }
    case kKeyProgramBase: {
      if (!expandSpec(end, L"{PROGRAM}", freeUnits)) return false;
      const std::size_t n = wideLength(end);
      if (n >= 4 && sameAsciiNoCase(end + n - 4, ".EXE")) end[n - 4] = 0;
      return true;
    }
    case kKeyProgramDir: {
      if (!expandSpec(end, L"{PROGRAM}", freeUnits)) return false;
      wchar_t* lastSlash = std::wcsrchr(end, L'\\');
      if (lastSlash != nullptr) *lastSlash = 0;
      return true;
    }
    case kKeyPid:
      appendPid(output, capacity);
      return true;
    case kKeyHome:
    case kKeyCacheDir:
      if (!appendFolderPath(output, key == kKeyHome ? CSIDL_PROFILE : CSIDL_LOCAL_APPDATA,
                            freeUnits)) {
        return false;
      }
      trimTrailingBackslashes(output);
      return true;
    case kKeyTime:
      appendTime(output, capacity);
      return true;
  }
  return false;
}

}  // namespace

bool appendFolderPath(wchar_t* output, int folder, std::size_t freeUnits) {
  wchar_t path[kFolderPathUnits];
  if (shellGetFolderPath(folder, SHGFP_TYPE_CURRENT, path) != S_OK) return false;
  const std::size_t used = wideLength(output);
  appendValue(output, used + freeUnits, path);
  return true;
}

bool expandSpec(wchar_t* output, const wchar_t* templateText, std::size_t capacity) {
  if (capacity == 0) silentAbort();
  output[0] = 0;
  std::size_t used = 0;
  wchar_t key[kSpecKeyUnits];
  std::size_t keyLength = 0;
  bool keyTooLong = false;
  bool open = false;
  for (const wchar_t* p = templateText; *p != 0; ++p) {
    const wchar_t c = *p;
    if (c == L'{') {
      open = true;
      keyLength = 0;
      keyTooLong = false;
    } else if (c == L'}') {
      if (!open) return false;
      open = false;
      key[keyLength] = 0;
      if (keyTooLong) return false;
      if (!appendKeyValue(output, capacity, lookUp(key))) return false;
      used = wideLength(output);
    } else if (open) {
      // Characters past the 1023rd are not stored; such a key names nothing.
      if (keyLength + 1 < kSpecKeyUnits) {
        key[keyLength++] = c;
      } else {
        keyTooLong = true;
      }
    } else {
      if (used + 2 > capacity) return false;
      output[used++] = c;
      output[used] = 0;
    }
  }
  output[used] = 0;
  return true;
}
