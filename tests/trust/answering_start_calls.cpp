// Start answers a test chooses, linked into a test launcher in place of
// the real ones (archive/trust/start_calls.h). Under Wine every process reads as
// elevated and every folder as owned by its user, so the real answers
// can't show both sides; each answer here is read from the launcher's
// environment, and is the real one where its variable is unset:
//   ORMIX_TEST_ELEVATED=0|1         the token is (not) elevated
//   ORMIX_TEST_TRUST=user           the launcher's own user counts as trusted too
//   ORMIX_TEST_LOCK_WAIT_MS=<n>     the bound of the wait for the extraction lock
#include <windows.h>

#include <sddl.h>

#include <cwchar>
#include <string>

#include "archive/trust/extraction_lock.h"
#include "archive/trust/start_calls.h"

namespace {
std::wstring env(const wchar_t* name) {
  wchar_t value[64];
  const DWORD units = GetEnvironmentVariableW(name, value, 64);
  return units == 0 || units >= 64 ? std::wstring() : std::wstring(value, units);
}

bool isOwnUser(const void* sid) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  alignas(TOKEN_USER) unsigned char user[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
  DWORD got = 0;
  const bool read = GetTokenInformation(token, TokenUser, user, sizeof user, &got) != 0;
  CloseHandle(token);
  return read && EqualSid(reinterpret_cast<TOKEN_USER*>(user)->User.Sid, const_cast<void*>(sid));
}

bool isTrustedInstaller(const void* sid) {
  PSID installer = nullptr;
  if (!ConvertStringSidToSidW(L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464", &installer)) {
    return false;
  }
  const bool same = EqualSid(installer, const_cast<void*>(sid)) != 0;
  LocalFree(installer);
  return same;
}
}  // namespace

namespace launcher {

bool runningElevated() {
  const std::wstring answer = env(L"ORMIX_TEST_ELEVATED");
  if (!answer.empty()) return answer == L"1";
  HANDLE token = nullptr;
  TOKEN_ELEVATION elevation = {};
  DWORD got = 0;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return true;
  const bool read = GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &got) != 0;
  CloseHandle(token);
  return !read || elevation.TokenIsElevated != 0;
}

bool trustedIdentity(const void* sid) {
  PSID s = const_cast<void*>(sid);
  if (IsWellKnownSid(s, WinBuiltinAdministratorsSid) || IsWellKnownSid(s, WinLocalSystemSid) ||
      isTrustedInstaller(sid)) {
    return true;
  }
  return env(L"ORMIX_TEST_TRUST") == L"user" && isOwnUser(sid);
}

std::uint32_t extractionLockWaitMs() {
  const std::wstring answer = env(L"ORMIX_TEST_LOCK_WAIT_MS");
  return answer.empty() ? kExtractionLockWaitMs : static_cast<std::uint32_t>(std::wcstoul(answer.c_str(), nullptr, 10));
}

}  // namespace launcher
