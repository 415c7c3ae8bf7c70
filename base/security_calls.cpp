// advapi32's security services, loaded on first use (see security_calls.h).
#include "base/security_calls.h"

#include <aclapi.h>
#include <sddl.h>

namespace launcher {

namespace {
// The system folder, "\advapi32.dll" and its NUL.
constexpr UINT kSystemPathUnits = MAX_PATH + 16;
constexpr wchar_t kAdvapi32[] = L"\\advapi32.dll";
constexpr UINT kAdvapi32Units = sizeof kAdvapi32 / sizeof kAdvapi32[0];

using AnyFunction = void (*)();
using OpenProcessTokenFunction = BOOL(WINAPI*)(HANDLE, DWORD, HANDLE*);
using GetTokenInformationFunction = BOOL(WINAPI*)(HANDLE, TOKEN_INFORMATION_CLASS, void*, DWORD, DWORD*);
using GetSecurityInfoFunction = DWORD(WINAPI*)(HANDLE, SE_OBJECT_TYPE, SECURITY_INFORMATION, PSID*, PSID*, PACL*, PACL*,
                                               PSECURITY_DESCRIPTOR*);
using TextToDescriptorFunction = BOOL(WINAPI*)(const wchar_t*, DWORD, PSECURITY_DESCRIPTOR*, ULONG*);
using SidToTextFunction = BOOL(WINAPI*)(PSID, wchar_t**);

// Main thread only. Loaded once and kept for the rest of the run.
HMODULE gAdvapi32 = nullptr;
bool gLoadTried = false;

AnyFunction functionOf(const char* name) {
  if (!gLoadTried) {
    gLoadTried = true;
    // By its full path, so that no folder on the search path can stand in
    // for it.
    wchar_t path[kSystemPathUnits];
    const UINT length = GetSystemDirectoryW(path, kSystemPathUnits);
    if (length != 0 && length + kAdvapi32Units <= kSystemPathUnits) {
      for (UINT i = 0; i < kAdvapi32Units; ++i) path[length + i] = kAdvapi32[i];
      gAdvapi32 = LoadLibraryW(path);
    }
  }
  if (gAdvapi32 == nullptr) return nullptr;
  return reinterpret_cast<AnyFunction>(GetProcAddress(gAdvapi32, name));
}
}  // namespace

bool queryOwnToken(TOKEN_INFORMATION_CLASS kind, void* buffer, DWORD bytes) {
  const auto open = reinterpret_cast<OpenProcessTokenFunction>(functionOf("OpenProcessToken"));
  const auto query = reinterpret_cast<GetTokenInformationFunction>(functionOf("GetTokenInformation"));
  HANDLE token = nullptr;
  if (open == nullptr || query == nullptr || !open(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  DWORD got = 0;
  const bool read = query(token, kind, buffer, bytes, &got) != 0;
  CloseHandle(token);
  return read;
}

PSECURITY_DESCRIPTOR readOwnerAndDacl(HANDLE handle, PSID* owner, PACL* dacl) {
  const auto read = reinterpret_cast<GetSecurityInfoFunction>(functionOf("GetSecurityInfo"));
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (read == nullptr || read(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, owner,
                              nullptr, dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
    return nullptr;
  }
  return descriptor;
}

PSECURITY_DESCRIPTOR descriptorFromText(const wchar_t* text) {
  const auto convert =
      reinterpret_cast<TextToDescriptorFunction>(functionOf("ConvertStringSecurityDescriptorToSecurityDescriptorW"));
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (convert == nullptr || !convert(text, SDDL_REVISION_1, &descriptor, nullptr)) return nullptr;
  return descriptor;
}

wchar_t* sidText(PSID sid) {
  const auto convert = reinterpret_cast<SidToTextFunction>(functionOf("ConvertSidToStringSidW"));
  wchar_t* text = nullptr;
  if (convert == nullptr || !convert(sid, &text)) return nullptr;
  return text;
}

}  // namespace launcher
