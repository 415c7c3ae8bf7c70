// The extraction directory's lock (see extraction_lock.h).
#include "archive/trust/extraction_lock.h"

#include <windows.h>

#include <cstdint>

#include "base/bounded_text.h"
#include "format/attached_format.h"

namespace launcher {

namespace {

constexpr wchar_t kLockNamePrefix[] = L"Local\\ormix-onefile-extraction-";
constexpr std::size_t kLockPrefixUnits = sizeof kLockNamePrefix / sizeof kLockNamePrefix[0] - 1;
constexpr std::size_t kChecksumHexDigits = 8;
static_assert(kLockPrefixUnits + kChecksumHexDigits + 1 <= kExtractionLockNameUnits,
              "the lock name holds the prefix, the checksum's digits and a NUL");

}  // namespace

bool extractionLockName(const wchar_t* directory, wchar_t* name) {
  // The system's case mapping by the file system's rules (the default
  // without LCMAP_LINGUISTIC_CASING) and free of the user's locale, so that
  // every launcher folds a path as the file system compares it. The mapping
  // goes unit for unit, so the copy fits where the directory did.
  wchar_t upper[kPathUnits];  // the directory upper-cased, NUL-terminated
  const int units = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, directory, -1, upper,
                                  static_cast<int>(kPathUnits), nullptr, nullptr, 0);
  if (units <= 0) return false;
  const std::uint32_t crc = format::crc32Update(0, upper, static_cast<std::uint64_t>(units - 1) * sizeof(wchar_t));
  copyWide(name, kExtractionLockNameUnits, kLockNamePrefix);
  for (std::size_t i = 0; i < kChecksumHexDigits; ++i) {
    const unsigned digit = (crc >> (4 * (kChecksumHexDigits - 1 - i))) & 0xF;
    name[kLockPrefixUnits + i] = static_cast<wchar_t>(digit < 10 ? L'0' + digit : L'A' + digit - 10);
  }
  name[kLockPrefixUnits + kChecksumHexDigits] = 0;
  return true;
}

void lockExtractionDirectory(ExtractionLock* taken, const wchar_t* directory, std::uint32_t waitMs) {
  wchar_t name[kExtractionLockNameUnits];
  if (!extractionLockName(directory, name)) return;
  HANDLE lock = CreateMutexW(nullptr, FALSE, name);
  if (lock == nullptr) return;
  const DWORD waited = WaitForSingleObject(lock, waitMs);
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
    CloseHandle(lock);
    return;
  }
  taken->held = lock;
}

void unlockExtractionDirectory(ExtractionLock* taken) {
  if (taken->held == nullptr) return;
  ReleaseMutex(taken->held);
  CloseHandle(taken->held);
  taken->held = nullptr;
}

}  // namespace launcher
