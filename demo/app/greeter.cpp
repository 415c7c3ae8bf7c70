// greeter.dll (see greeter.h).
#include "demo/app/greeter.h"

#include <windows.h>

#include <string>

namespace {
std::wstring gMessage;  // built on first use, kept for the process
}  // namespace

const wchar_t* greeterMessage() {
  if (gMessage.empty()) {
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&greeterMessage), &self);
    wchar_t path[MAX_PATH * 4] = L"?";
    GetModuleFileNameW(self, path, MAX_PATH * 4);
    gMessage = std::wstring(L"Hello from greeter.dll, loaded from ") + path;
  }
  return gMessage.c_str();
}
