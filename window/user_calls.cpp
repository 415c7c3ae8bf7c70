// The windowing calls, bound at run time (see user_calls.h).
#include "window/user_calls.h"

namespace launcher {

namespace {
template <typename Call>
void bind(Call* call, HMODULE module, const char* name, bool* complete) {
  *call = module != nullptr ? reinterpret_cast<Call>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
  if (*call == nullptr) *complete = false;
}

BOOL CALLBACK bindAll(PINIT_ONCE, PVOID parameter, PVOID*) {
  WindowCalls* const table = static_cast<WindowCalls*>(parameter);
  HMODULE user = LoadLibraryExW(L"user32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  HMODULE gdi = LoadLibraryExW(L"gdi32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  HMODULE ole = LoadLibraryExW(L"ole32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  bool ok = true;
  UserCalls& c = table->calls;
  bind(&c.registerClassEx, user, "RegisterClassExW", &ok);
  bind(&c.createWindowEx, user, "CreateWindowExW", &ok);
  bind(&c.destroyWindow, user, "DestroyWindow", &ok);
  bind(&c.defWindowProc, user, "DefWindowProcW", &ok);
  bind(&c.getMessage, user, "GetMessageW", &ok);
  bind(&c.peekMessage, user, "PeekMessageW", &ok);
  bind(&c.translateMessage, user, "TranslateMessage", &ok);
  bind(&c.dispatchMessage, user, "DispatchMessageW", &ok);
  bind(&c.postQuitMessage, user, "PostQuitMessage", &ok);
  bind(&c.msgWaitForMultipleObjects, user, "MsgWaitForMultipleObjects", &ok);
  bind(&c.showWindow, user, "ShowWindow", &ok);
  bind(&c.setWindowPos, user, "SetWindowPos", &ok);
  bind(&c.invalidateRect, user, "InvalidateRect", &ok);
  bind(&c.beginPaint, user, "BeginPaint", &ok);
  bind(&c.endPaint, user, "EndPaint", &ok);
  bind(&c.getDC, user, "GetDC", &ok);
  bind(&c.releaseDC, user, "ReleaseDC", &ok);
  bind(&c.fillRect, user, "FillRect", &ok);
  bind(&c.frameRect, user, "FrameRect", &ok);
  bind(&c.drawText, user, "DrawTextW", &ok);
  bind(&c.drawIconEx, user, "DrawIconEx", &ok);
  bind(&c.loadImage, user, "LoadImageW", &ok);
  bind(&c.getSysColorBrush, user, "GetSysColorBrush", &ok);
  bind(&c.getSysColor, user, "GetSysColor", &ok);
  bind(&c.getSystemMetrics, user, "GetSystemMetrics", &ok);
  bind(&c.systemParametersInfo, user, "SystemParametersInfoW", &ok);
  bind(&c.adjustWindowRectEx, user, "AdjustWindowRectEx", &ok);
  bind(&c.getClientRect, user, "GetClientRect", &ok);
  bind(&c.getCursorPos, user, "GetCursorPos", &ok);
  bind(&c.monitorFromPoint, user, "MonitorFromPoint", &ok);
  bind(&c.getMonitorInfo, user, "GetMonitorInfoW", &ok);
  bind(&c.enumWindows, user, "EnumWindows", &ok);
  bind(&c.getWindowThreadProcessId, user, "GetWindowThreadProcessId", &ok);
  bind(&c.isWindowVisible, user, "IsWindowVisible", &ok);
  bind(&c.getWindow, user, "GetWindow", &ok);
  bind(&c.waitForInputIdle, user, "WaitForInputIdle", &ok);
  bind(&c.allowSetForegroundWindow, user, "AllowSetForegroundWindow", &ok);
  bind(&c.messageBox, user, "MessageBoxW", &ok);
  bind(&c.sendMessage, user, "SendMessageW", &ok);
  bind(&c.getProcessWindowStation, user, "GetProcessWindowStation", &ok);
  bind(&c.getUserObjectInformation, user, "GetUserObjectInformationW", &ok);
  bind(&c.createFontIndirect, gdi, "CreateFontIndirectW", &ok);
  bind(&c.selectObject, gdi, "SelectObject", &ok);
  bind(&c.deleteObject, gdi, "DeleteObject", &ok);
  bind(&c.setBkMode, gdi, "SetBkMode", &ok);
  bind(&c.setTextColor, gdi, "SetTextColor", &ok);
  bind(&c.setDIBitsToDevice, gdi, "SetDIBitsToDevice", &ok);
  bool oleComplete = true;
  bind(&c.coInitializeEx, ole, "CoInitializeEx", &oleComplete);
  bind(&c.coCreateInstance, ole, "CoCreateInstance", &oleComplete);
  bind(&c.coUninitialize, ole, "CoUninitialize", &oleComplete);
  if (!oleComplete) c.coCreateInstance = nullptr;
  table->complete = ok;
  return TRUE;
}
}  // namespace

const UserCalls* userCalls(WindowCalls* table) {
  InitOnceExecuteOnce(&table->once, bindAll, table, nullptr);
  return table->complete ? &table->calls : nullptr;
}

bool onInteractiveStation(const UserCalls* u) {
  if (u == nullptr) return false;
  HWINSTA station = u->getProcessWindowStation();
  USEROBJECTFLAGS flags;
  DWORD needed = 0;
  if (station == nullptr || !u->getUserObjectInformation(station, UOI_FLAGS, &flags, sizeof flags, &needed)) {
    return false;
  }
  return (flags.dwFlags & WSF_VISIBLE) != 0;
}

}  // namespace launcher
