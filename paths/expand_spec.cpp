// Extraction-spec expansion (see expand_spec.h).
#include "paths/expand_spec.h"

#include <windows.h>
#include <shlobj.h>

#include <cwchar>
#include <cwctype>

#include "base/bounded_text.h"
#include "base/fatal.h"
#include "base/own_process.h"
#include "format/spec_template.h"
#include "paths/environment.h"
#include "paths/shell_calls.h"

namespace launcher {

namespace {

// "%lld" of a 64-bit count: at most 20 characters and the NUL.
constexpr std::size_t kTimeTextUnits = 21;

// Only `text` is folded, so `upper` must hold capitals already: a lowercase letter in it would
// never match. Strings of different lengths part at the shorter one's NUL.
bool sameAsciiNoCase(const wchar_t* text, const char* upper) {
  for (;; ++text, ++upper) {
    wchar_t a = *text;
    wchar_t b = static_cast<unsigned char>(*upper);
    if (a >= L'a' && a <= L'z') a = a - L'a' + L'A';
    if (a != b) return false;
    if (a == 0) return true;
  }
}

// Appends a value; one that does not fit with its NUL is a silent abort.
void appendValue(wchar_t* output, std::size_t capacity, const wchar_t* value) { appendWide(output, capacity, value); }

// Appends the variable's value when it has one, which must be all digits
// (else a silent abort); false when it has none.
bool appendInheritedNumber(wchar_t* output, std::size_t capacity, const char* name) {
  const wchar_t* inherited = readEnvVar(name);
  if (inherited == nullptr) return false;
  // The value has at least one character here, since readEnvVar gives null for an empty variable.
  for (const wchar_t* p = inherited; *p != 0; ++p) {
    if (!std::iswdigit(*p)) silentAbort();
  }
  appendValue(output, capacity, inherited);
  return true;
}

void appendPid(wchar_t* output, std::size_t capacity) {
  if (appendInheritedNumber(output, capacity, "ORMIX_ONEFILE_PARENT")) return;
  wchar_t pid[kPidTextUnits];
  formatOwnPid(pid);
  appendValue(output, capacity, pid);
}

void appendTime(wchar_t* output, std::size_t capacity) {
  if (appendInheritedNumber(output, capacity, "ORMIX_ONEFILE_START")) return;
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  const long long stamp =
      static_cast<long long>((static_cast<unsigned long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime);
  wchar_t text[kTimeTextUnits];
  std::swprintf(text, kTimeTextUnits, L"%lld", stamp);
  writeEnvVar("ORMIX_ONEFILE_START", text);
  appendValue(output, capacity, text);
}

// Works on the whole output, not just the value added last: "C:\" becomes "C:", and if the value
// was empty, backslashes of the literal before it go too.
void trimTrailingBackslashes(wchar_t* output) {
  std::size_t n = wideLength(output);
  while (n > 0 && output[n - 1] == L'\\') output[--n] = 0;
}

// Writes the value of `key` at the end of `output`.
bool appendKeyValue(wchar_t* output, std::size_t capacity, format::SpecKey key) {
  const std::size_t used = wideLength(output);
  wchar_t* end = output + used;
  const std::size_t freeUnits = capacity - used;
  switch (key) {
    case format::kSpecKeyUnknown: return false;
    case format::kSpecKeyTemp:
      // A failed query, or a path that does not fit, adds nothing.
      {
        const DWORD got = GetTempPathW(static_cast<DWORD>(freeUnits), end);
        if (got == 0 || got >= freeUnits) *end = 0;
      }
      trimTrailingBackslashes(output);
      return true;
    case format::kSpecKeyProgram:
      // A path longer than the free space is taken as the query cut it.
      return queryModulePath(end, freeUnits) != 0;
    case format::kSpecKeyProgramBase: {
      if (!expandSpec(end, L"{PROGRAM}", freeUnits)) return false;
      const std::size_t n = wideLength(end);
      if (n >= 4 && sameAsciiNoCase(end + n - 4, ".EXE")) end[n - 4] = 0;
      return true;
    }
    case format::kSpecKeyProgramDir: {
      if (!expandSpec(end, L"{PROGRAM}", freeUnits)) return false;
      wchar_t* lastSlash = std::wcsrchr(end, L'\\');
      if (lastSlash != nullptr) *lastSlash = 0;
      return true;
    }
    case format::kSpecKeyPid: appendPid(output, capacity); return true;
    case format::kSpecKeyHome:
    case format::kSpecKeyCacheDir:
      if (!appendFolderPath(output, key == format::kSpecKeyHome ? CSIDL_PROFILE : CSIDL_LOCAL_APPDATA, freeUnits)) {
        return false;
      }
      trimTrailingBackslashes(output);
      return true;
    case format::kSpecKeyTime: appendTime(output, capacity); return true;
  }
  return false;
}

}  // namespace

// The query fills a local buffer of the full size it requires, however little room `output` has
// left.
bool appendFolderPath(wchar_t* output, int folder, std::size_t freeUnits) {
  wchar_t path[kFolderPathUnits];
  if (shellGetFolderPath(folder, SHGFP_TYPE_CURRENT, path) != S_OK) return false;
  const std::size_t used = wideLength(output);
  // appendValue takes the total capacity, so the used units are added back: 3 used and 7 free make
  // 10.
  appendValue(output, used + freeUnits, path);
  return true;
}

bool expandSpec(wchar_t* output, const wchar_t* templateText, std::size_t capacity) {
  if (capacity == 0) silentAbort();
  output[0] = 0;
  std::size_t used = 0;
  for (std::size_t at = 0;;) {
    const format::SpecToken token = format::nextSpecToken(templateText, at);
    switch (token.kind) {
      case format::kSpecTokenText:
        for (std::size_t i = 0; i < token.units; ++i) {
          if (used + 2 > capacity) return false;
          output[used++] = templateText[token.start + i];
          output[used] = 0;
        }
        break;
      case format::kSpecTokenKey:
        if (!appendKeyValue(output, capacity, token.key)) return false;
        used = wideLength(output);
        break;
      case format::kSpecTokenStrayClose: return false;
      case format::kSpecTokenDropped: break;
      case format::kSpecTokenEnd: return true;
    }
    at = token.next;
  }
}

}  // namespace launcher
