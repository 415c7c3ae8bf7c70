// The launcher's real answers (see start_calls.h).
#include "archive/trust/start_calls.h"

#include <windows.h>

#include <cstring>

#include "archive/trust/extraction_lock.h"
#include "base/security_calls.h"

namespace launcher {

namespace {
// The trusted identities as SIDs laid out by hand (revision 1, the count of
// sub-authorities, the authority NT (5), the sub-authorities): built-in
// Administrators S-1-5-32-544, SYSTEM S-1-5-18 and the TrustedInstaller
// service S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464.
struct SidBytes {
  BYTE revision;
  BYTE count;
  BYTE authority[6];
  DWORD sub[6];
};
constexpr SidBytes kTrusted[] = {
    {1, 2, {0, 0, 0, 0, 0, 5}, {32, 544}},
    {1, 1, {0, 0, 0, 0, 0, 5}, {18}},
    {1, 6, {0, 0, 0, 0, 0, 5}, {80, 956008885, 3418522649u, 1831038044, 1853292631, 2271478464u}},
};

std::size_t sidBytes(const BYTE* sid) { return 8 + 4 * static_cast<std::size_t>(sid[1]); }
}  // namespace

bool runningElevated() {
  TOKEN_ELEVATION elevation;
  if (!queryOwnToken(TokenElevation, &elevation, sizeof elevation)) return true;
  return elevation.TokenIsElevated != 0;
}

bool trustedIdentity(const void* sid) {
  const BYTE* bytes = static_cast<const BYTE*>(sid);
  for (const SidBytes& trusted : kTrusted) {
    const BYTE* t = reinterpret_cast<const BYTE*>(&trusted);
    if (bytes[1] == trusted.count && std::memcmp(bytes, t, sidBytes(t)) == 0) return true;
  }
  return false;
}

std::uint32_t extractionLockWaitMs() { return kExtractionLockWaitMs; }

}  // namespace launcher
