// The answers a start takes from the system about who runs it and who may
// change its folders, and how long it waits for another launcher's
// extraction, behind one link-time seam. The launcher links the real ones
// (start_calls.cpp); a test launcher links answers of its own, since under
// Wine every process reads as elevated and every folder as its user's, and
// a test can't wait minutes for a lock.
#pragma once

#include <cstdint>

namespace launcher {

// Whether the launcher's token is elevated (full administrator rights).
// True when the token can't be read: a start that can't tell takes the
// guarded path.
bool runningElevated();

// Whether `sid` (a valid SID) names Administrators, SYSTEM or
// TrustedInstaller: the identities that may own and change the folders of
// an elevated start.
bool trustedIdentity(const void* sid);

// How long a start waits for another launcher's extraction, in ms
// (kExtractionLockWaitMs, extraction_lock.h).
std::uint32_t extractionLockWaitMs();

}  // namespace launcher
