// The application of the window tests: a windows-subsystem program that
// shows a window titled "Fixture Application" at once (or after the
// milliseconds of its first argument), keeps it up for 1500 ms and exits
// with 7; with 3 at once when it can't make its window (no desktop on a
// display), which would leave its timer nobody to go to.
#include <windows.h>

#include <cstdlib>  // __argc, __wargv
#include <cwchar>

namespace {
LRESULT CALLBACK proc(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_TIMER) {
    DestroyWindow(window);
    return 0;
  }
  if (message == WM_DESTROY) {
    PostQuitMessage(7);
    return 0;
  }
  return DefWindowProcW(window, message, w, l);
}
}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  if (__argc > 1) Sleep(static_cast<DWORD>(std::wcstoul(__wargv[1], nullptr, 10)));
  WNDCLASSW wc = {};
  wc.lpfnWndProc = proc;
  wc.hInstance = instance;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = L"OrmixFixtureApplication";
  RegisterClassW(&wc);
  HWND window = CreateWindowExW(0, wc.lpszClassName, L"Fixture Application", WS_OVERLAPPEDWINDOW, 40, 40, 360, 200,
                                nullptr, nullptr, instance, nullptr);
  if (window == nullptr) return 3;
  ShowWindow(window, SW_SHOWNORMAL);
  SetTimer(window, 1, 1500, nullptr);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  return static_cast<int>(msg.wParam);
}
