// The few advapi32 services an elevated start needs (its own token, a
// handle's owner and permissions, descriptors to and from their text form),
// reached through advapi32 loaded from the system folder on first use. Only
// a launcher packed to run elevated ever loads it (to ask whether its token
// is elevated, then for the guard): the import table stays kernel32's and
// the C run time's alone.
#pragma once

#include <windows.h>

namespace launcher {

// GetTokenInformation on the launcher's own process token. False when
// advapi32 can't be loaded, the token can't be opened or the query fails.
bool queryOwnToken(TOKEN_INFORMATION_CLASS kind, void* buffer, DWORD bytes);

// The owner and the DACL of the object behind `handle` (opened with
// READ_CONTROL), in a descriptor the caller frees with LocalFree. Null when
// they can't be read; `*dacl` is null for a null DACL (which grants all).
PSECURITY_DESCRIPTOR readOwnerAndDacl(HANDLE handle, PSID* owner, PACL* dacl);

// The descriptor written in the system's descriptor text, or `sid` as text
// ("S-1-5-..."); freed with LocalFree. Null on failure.
PSECURITY_DESCRIPTOR descriptorFromText(const wchar_t* text);
wchar_t* sidText(PSID sid);

}  // namespace launcher
