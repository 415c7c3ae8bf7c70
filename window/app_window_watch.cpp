// Watching for the application's window (see app_window_watch.h).
#include "window/app_window_watch.h"

namespace launcher {

namespace {
struct WindowSearch {
  const UserCalls* user;
  DWORD pid;
  bool found;
};

BOOL CALLBACK findShownWindow(HWND window, LPARAM l) {
  auto* search = reinterpret_cast<WindowSearch*>(l);
  const UserCalls& u = *search->user;
  DWORD pid = 0;
  u.getWindowThreadProcessId(window, &pid);
  if (pid == search->pid && u.isWindowVisible(window) && u.getWindow(window, GW_OWNER) == nullptr) {
    search->found = true;
    return FALSE;
  }
  return TRUE;
}
}  // namespace

bool applicationIsUp(const UserCalls* user, HANDLE child, ULONGLONG startedAt) {
  if (WaitForSingleObject(child, 0) == WAIT_OBJECT_0) return true;
  if (GetTickCount64() - startedAt >= kMaxShownAfterChildMs) return true;
  if (user->waitForInputIdle(child, 0) == 0) return true;
  WindowSearch search = {user, GetProcessId(child), false};
  user->enumWindows(findShownWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

}  // namespace launcher
