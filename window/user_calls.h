// The windowing calls the progress window and the failure box make, bound
// at run time: the launcher's image imports none of user32, gdi32 or ole32,
// so a start that shows nothing (every warm start) never loads them. One
// table, filled once by the first part that needs it.
#pragma once

#include <windows.h>
#include <objbase.h>

namespace launcher {

struct UserCalls {
  decltype(&RegisterClassExW) registerClassEx;
  decltype(&CreateWindowExW) createWindowEx;
  decltype(&DestroyWindow) destroyWindow;
  decltype(&DefWindowProcW) defWindowProc;
  decltype(&GetMessageW) getMessage;
  decltype(&PeekMessageW) peekMessage;
  decltype(&TranslateMessage) translateMessage;
  decltype(&DispatchMessageW) dispatchMessage;
  decltype(&PostQuitMessage) postQuitMessage;
  decltype(&MsgWaitForMultipleObjects) msgWaitForMultipleObjects;
  decltype(&ShowWindow) showWindow;
  decltype(&SetWindowPos) setWindowPos;
  decltype(&InvalidateRect) invalidateRect;
  decltype(&BeginPaint) beginPaint;
  decltype(&EndPaint) endPaint;
  decltype(&GetDC) getDC;
  decltype(&ReleaseDC) releaseDC;
  decltype(&FillRect) fillRect;
  decltype(&FrameRect) frameRect;
  decltype(&DrawTextW) drawText;
  decltype(&DrawIconEx) drawIconEx;
  decltype(&LoadImageW) loadImage;
  decltype(&GetSysColorBrush) getSysColorBrush;
  decltype(&GetSysColor) getSysColor;
  decltype(&GetSystemMetrics) getSystemMetrics;
  decltype(&SystemParametersInfoW) systemParametersInfo;
  decltype(&AdjustWindowRectEx) adjustWindowRectEx;
  decltype(&GetClientRect) getClientRect;
  decltype(&GetCursorPos) getCursorPos;
  decltype(&MonitorFromPoint) monitorFromPoint;
  decltype(&GetMonitorInfoW) getMonitorInfo;
  decltype(&EnumWindows) enumWindows;
  decltype(&GetWindowThreadProcessId) getWindowThreadProcessId;
  decltype(&IsWindowVisible) isWindowVisible;
  decltype(&GetWindow) getWindow;
  decltype(&WaitForInputIdle) waitForInputIdle;
  decltype(&AllowSetForegroundWindow) allowSetForegroundWindow;
  decltype(&MessageBoxW) messageBox;
  decltype(&SendMessageW) sendMessage;
  decltype(&GetProcessWindowStation) getProcessWindowStation;
  decltype(&GetUserObjectInformationW) getUserObjectInformation;
  decltype(&CreateFontIndirectW) createFontIndirect;
  decltype(&SelectObject) selectObject;
  decltype(&DeleteObject) deleteObject;
  decltype(&SetBkMode) setBkMode;
  decltype(&SetTextColor) setTextColor;
  decltype(&SetDIBitsToDevice) setDIBitsToDevice;
  decltype(&CoInitializeEx) coInitializeEx;
  decltype(&CoCreateInstance) coCreateInstance;
  decltype(&CoUninitialize) coUninitialize;
};

// The table of one start and whether it was bound (the progress window's,
// which the failure box shares; all zero at first, in static storage).
struct WindowCalls {
  INIT_ONCE once;
  bool complete;
  UserCalls calls;
};

// The table, bound on the first call, or null when a DLL or a call of
// user32 or gdi32 is missing (ole32's calls may be null: only a splash
// image needs them). Thread-safe; the DLLs stay loaded for the process's
// life.
const UserCalls* userCalls(WindowCalls* table);

// Whether the process's window station is one a person sees (not a
// service's or a scheduled task's without a desktop). False without the
// calls (`u` null).
bool onInteractiveStation(const UserCalls* u);

}  // namespace launcher
