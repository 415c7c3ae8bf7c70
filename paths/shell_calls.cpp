// The launcher's two shell32 services, each reached only for the call (see
// shell_calls.h).
#include "paths/shell_calls.h"

namespace launcher {

namespace {
// The system folder, "\shell32.dll" and its NUL.
constexpr UINT kSystemPathUnits = MAX_PATH + 16;
constexpr wchar_t kShell32[] = L"\\shell32.dll";
constexpr UINT kShell32Units = sizeof kShell32 / sizeof kShell32[0];

using CommandLineToArgvFunction = wchar_t**(WINAPI*)(const wchar_t*, int*);
using GetFolderPathFunction = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, wchar_t*);
// What GetProcAddress gives, as the generic function type that converts to
// any other.
using AnyFunction = void (*)();

// From the system folder by its full path, so that no folder on the search
// path can stand in for it. nullptr when it can't be loaded.
HMODULE loadShell32() {
  wchar_t path[kSystemPathUnits];
  const UINT length = GetSystemDirectoryW(path, kSystemPathUnits);
  if (length == 0 || length + kShell32Units > kSystemPathUnits) return nullptr;
  for (UINT i = 0; i < kShell32Units; ++i) path[length + i] = kShell32[i];
  return LoadLibraryW(path);
}

AnyFunction functionOf(HMODULE module, const char* name) {
  return reinterpret_cast<AnyFunction>(GetProcAddress(module, name));
}
}  // namespace

wchar_t** shellCommandLineToArgv(const wchar_t* commandLine, int* count) {
  const HMODULE shell32 = loadShell32();
  if (shell32 == nullptr) return nullptr;
  const auto call = reinterpret_cast<CommandLineToArgvFunction>(functionOf(shell32, "CommandLineToArgvW"));
  wchar_t** const arguments = call == nullptr ? nullptr : call(commandLine, count);
  FreeLibrary(shell32);
  return arguments;
}

HRESULT shellGetFolderPath(int folder, DWORD flags, wchar_t* path) {
  const HMODULE shell32 = loadShell32();
  if (shell32 == nullptr) return E_FAIL;
  const auto call = reinterpret_cast<GetFolderPathFunction>(functionOf(shell32, "SHGetFolderPathW"));
  const HRESULT result = call == nullptr ? E_FAIL : call(nullptr, folder, nullptr, flags, path);
  FreeLibrary(shell32);
  return result;
}

}  // namespace launcher
