// The progress window (see progress_window.h).
#include "window/progress_window.h"

#include "base/bounded_text.h"
#include "base/extraction_progress.h"
#include "base/threads.h"
#include "window/app_identity.h"
#include "window/progress_state.h"
#include "window/splash_image.h"
#include "window/user_calls.h"

namespace launcher {

namespace {
// The bar is redrawn this often: smooth enough for a moving bar, and the
// window's thread wakes 20 times a second at most.
constexpr DWORD kFrameMs = 50;
// The marquee's block crosses the bar in this long (no total known).
constexpr ULONGLONG kMarqueePeriodMs = 1500;

// Layout, in pixels of the standard window's client area.
constexpr int kClientWidth = 420;
constexpr int kMargin = 16;
constexpr int kIconSize = 32;
constexpr int kTextLeft = kMargin + kIconSize + 12;
constexpr int kNameTop = 14;
constexpr int kLineTop = 38;
constexpr int kBarHeight = 14;
constexpr int kBarTop = 70;
constexpr int kClientHeight = kBarTop + kBarHeight + kMargin;
constexpr int kFailureTextTop = kMargin + 2;  // the first line beside the icon, as a message box sets it
constexpr int kSplashMinWidth = 320;
constexpr int kButtonWidth = 88;
constexpr int kButtonHeight = 26;
constexpr int kCloseButtonId = IDOK;
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr DWORD kExStyle = WS_EX_APPWINDOW;
constexpr const wchar_t* kClassName = L"OrmixOnefileProgress";

// The window whose messages windowProc takes: the system calls it with no
// context of ours. Set by the window's thread before it makes the window.
ProgressWindow* gMessagesOf;

ULONGLONG msSinceProcessStart() {
  FILETIME created, exited, kernel, user, now;
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
  GetSystemTimeAsFileTime(&now);
  const ULONGLONG a = (static_cast<ULONGLONG>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
  const ULONGLONG b = (static_cast<ULONGLONG>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  return b > a ? (b - a) / 10000 : 0;  // 100 ns units
}

void paintBar(ProgressWindow* w, HDC dc) {
  const UserCalls& u = *w->user;
  u.fillRect(dc, &w->bar, u.getSysColorBrush(COLOR_WINDOW));
  u.frameRect(dc, &w->bar, u.getSysColorBrush(COLOR_BTNSHADOW));
  RECT inner = {w->bar.left + 1, w->bar.top + 1, w->bar.right - 1, w->bar.bottom - 1};
  const LONG width = inner.right - inner.left;
  const ProgressFigures f = progressFigures(w->counters);
  RECT fill = inner;
  if (f.planned != 0) {
    const std::uint64_t done = f.done < f.planned ? f.done : f.planned;
    fill.right = inner.left + static_cast<LONG>(static_cast<double>(width) * static_cast<double>(done) /
                                                static_cast<double>(f.planned));
  } else {
    const LONG block = width / 4;
    const ULONGLONG phase = GetTickCount64() % kMarqueePeriodMs;
    const LONG left = inner.left - block + static_cast<LONG>((width + block) * phase / kMarqueePeriodMs);
    fill.left = left < inner.left ? inner.left : left;
    fill.right = left + block > inner.right ? inner.right : left + block;
  }
  if (fill.right > fill.left) u.fillRect(dc, &fill, u.getSysColorBrush(COLOR_HIGHLIGHT));
}

void paint(ProgressWindow* w, HWND window) {
  const UserCalls& u = *w->user;
  PAINTSTRUCT ps;
  HDC dc = u.beginPaint(window, &ps);
  u.setBkMode(dc, TRANSPARENT);
  u.setTextColor(dc, u.getSysColor(COLOR_WINDOWTEXT));
  if (w->showingSplash && !w->showingFailure) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = w->splash.width;
    info.bmiHeader.biHeight = -w->splash.height;  // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    RECT client;
    u.getClientRect(window, &client);
    const int left = (client.right - w->splash.width) / 2;
    u.setDIBitsToDevice(dc, left, 0, w->splash.width, w->splash.height, 0, 0, 0, w->splash.height, w->splash.pixels, &info,
                        DIB_RGB_COLORS);
  } else if (w->showingFailure) {
    // As the message box shows a failure: the system's error icon beside
    // the text, the application's name in the title alone.
    if (w->errorIcon != nullptr) {
      u.drawIconEx(dc, kMargin, kMargin, w->errorIcon, kIconSize, kIconSize, 0, nullptr, DI_NORMAL);
    }
  } else {
    if (w->icon != nullptr) u.drawIconEx(dc, kMargin, kMargin, w->icon, kIconSize, kIconSize, 0, nullptr, DI_NORMAL);
    RECT name = {kTextLeft, kNameTop, kClientWidth - kMargin, kLineTop};
    u.selectObject(dc, w->boldFont);
    u.drawText(dc, w->name, -1, &name, DT_LEFT | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
    u.selectObject(dc, w->font);
    RECT line = {kTextLeft, kLineTop, kClientWidth - kMargin, kBarTop - 4};
    u.drawText(dc, w->state.firstStart ? L"Preparing the first start\u2026" : L"Updating the application\u2019s files\u2026",
               -1, &line, DT_LEFT | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
  }
  if (!w->showingFailure) paintBar(w, dc);
  u.endPaint(window, &ps);
}

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  ProgressWindow* const w = gMessagesOf;
  switch (message) {
    case WM_PAINT:
      paint(w, window);
      return 0;
    case WM_COMMAND:
      if (LOWORD(wParam) == kCloseButtonId) w->user->destroyWindow(window);
      return 0;
    case WM_DESTROY:
      w->user->postQuitMessage(0);
      return 0;
    default:
      return w->user->defWindowProc(window, message, wParam, lParam);
  }
}

// The work area of the monitor under the cursor (where a person looks when
// they have just double-clicked), 1024 x 768 when the system can't say.
RECT cursorWorkArea(ProgressWindow* w) {
  const UserCalls& u = *w->user;
  POINT cursor = {0, 0};
  u.getCursorPos(&cursor);
  MONITORINFO monitor = {};
  monitor.cbSize = sizeof monitor;
  RECT work = {0, 0, 1024, 768};
  if (u.getMonitorInfo(u.monitorFromPoint(cursor, MONITOR_DEFAULTTONEAREST), &monitor)) work = monitor.rcWork;
  return work;
}

// The window's outer size for a client area, placed at the center of the
// work area of the monitor under the cursor.
RECT placed(ProgressWindow* w, int clientWidth, int clientHeight) {
  const UserCalls& u = *w->user;
  RECT outer = {0, 0, clientWidth, clientHeight};
  u.adjustWindowRectEx(&outer, kStyle, FALSE, kExStyle);
  const RECT work = cursorWorkArea(w);
  const LONG width = outer.right - outer.left;
  const LONG height = outer.bottom - outer.top;
  const LONG x = work.left + (work.right - work.left - width) / 2;
  const LONG y = work.top + (work.bottom - work.top - height) / 2;
  return RECT{x, y, x + width, y + height};
}

// The work area of the monitor under the cursor, less the window's frame:
// the most a splash image may take.
void splashRoom(ProgressWindow* w, int* width, int* height) {
  const UserCalls& u = *w->user;
  const RECT work = cursorWorkArea(w);
  RECT frame = {0, 0, 0, 0};
  u.adjustWindowRectEx(&frame, kStyle, FALSE, kExStyle);
  *width = (work.right - work.left) - (frame.right - frame.left);
  *height = (work.bottom - work.top) - (frame.bottom - frame.top) - (kBarHeight + 24);
}

bool makeFonts(ProgressWindow* w) {
  NONCLIENTMETRICSW metrics = {};
  metrics.cbSize = sizeof metrics;
  if (!w->user->systemParametersInfo(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) return false;
  w->font = w->user->createFontIndirect(&metrics.lfMessageFont);
  LOGFONTW bold = metrics.lfMessageFont;
  bold.lfWeight = FW_BOLD;
  w->boldFont = w->user->createFontIndirect(&bold);
  return w->font != nullptr && w->boldFont != nullptr;
}

// Everything but the window itself: the libraries, the class, the fonts,
// the icon and the splash image, made while the delay runs so that only
// the window is left to make when it ends (under Wine the rest takes about
// half a second).

bool prepareWindow(ProgressWindow* w) {
  const UserCalls& u = *w->user;
  HINSTANCE instance = GetModuleHandleW(nullptr);
  applicationName(w->name);
  w->icon = applicationIcon(w->user, kIconSize);
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = windowProc;
  wc.hInstance = instance;
  wc.hIcon = w->icon;
  wc.hCursor = static_cast<HCURSOR>(u.loadImage(nullptr, MAKEINTRESOURCEW(32512), IMAGE_CURSOR, 0, 0,  // IDC_ARROW
                                                LR_SHARED | LR_DEFAULTSIZE));
  wc.hbrBackground = u.getSysColorBrush(COLOR_BTNFACE);
  wc.lpszClassName = kClassName;
  if (u.registerClassEx(&wc) == 0 || !makeFonts(w)) return false;
  int clientWidth = kClientWidth;
  int clientHeight = kClientHeight;
  int roomWidth = 0;
  int roomHeight = 0;
  splashRoom(w, &roomWidth, &roomHeight);
  w->showingSplash = loadSplashImage(w->user, roomWidth, roomHeight, &w->splash);
  if (w->showingSplash) {
    clientWidth = w->splash.width > kSplashMinWidth ? w->splash.width : kSplashMinWidth;
    clientHeight = w->splash.height + kBarHeight + 24;
  }
  w->bar = RECT{kMargin, clientHeight - kBarHeight - (w->showingSplash ? 12 : kMargin), clientWidth - kMargin,
              clientHeight - (w->showingSplash ? 12 : kMargin)};
  w->clientWidth = clientWidth;
  w->clientHeight = clientHeight;
  return true;
}

HWND createWindow(ProgressWindow* w) {
  const RECT at = placed(w, w->clientWidth, w->clientHeight);
  return w->user->createWindowEx(kExStyle, kClassName, w->name, kStyle, at.left, at.top, at.right - at.left,
                               at.bottom - at.top, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
}

HWND addControl(ProgressWindow* w, const wchar_t* cls, const wchar_t* text, DWORD style, const RECT& at, int id) {
  HWND control = w->user->createWindowEx(0, cls, text, WS_CHILD | WS_VISIBLE | style, at.left, at.top,
                                       at.right - at.left, at.bottom - at.top, w->window,
                                       reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr),
                                       nullptr);
  if (control != nullptr) w->user->sendMessage(control, WM_SETFONT, reinterpret_cast<WPARAM>(w->font), TRUE);
  return control;
}

// The failure's message laid out as the message box lays out the same
// failure when no window is up, so that the two look like one product: the
// application's name as the title, the system's error icon, the message
// and its plain sentence (a text control, so that it can be selected and
// read by accessibility tools), and a button that closes the window.
void showFailureLayout(ProgressWindow* w) {
  const UserCalls& u = *w->user;
  w->showingFailure = true;
  w->errorIcon = static_cast<HICON>(u.loadImage(nullptr, MAKEINTRESOURCEW(32513), IMAGE_ICON, kIconSize, kIconSize,  // IDI_HAND
                                              LR_SHARED));
  // The text's height at the window's width (DT_CALCRECT draws nothing).
  RECT measure = {kTextLeft, kFailureTextTop, kClientWidth - kMargin, kFailureTextTop + 1};
  HDC dc = u.getDC(w->window);
  HGDIOBJ before = u.selectObject(dc, w->font);
  u.drawText(dc, w->shownFailure, -1, &measure, DT_LEFT | DT_WORDBREAK | DT_NOPREFIX | DT_CALCRECT);
  u.selectObject(dc, before);
  u.releaseDC(w->window, dc);
  const int textBottom = measure.bottom > kMargin + kIconSize ? measure.bottom : kMargin + kIconSize;
  const int clientHeight = textBottom + kMargin + kButtonHeight + 12;
  const RECT at = placed(w, kClientWidth, clientHeight);
  u.setWindowPos(w->window, nullptr, at.left, at.top, at.right - at.left, at.bottom - at.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  addControl(w, L"STATIC", w->shownFailure, SS_LEFT | SS_NOPREFIX,
             RECT{kTextLeft, kFailureTextTop, kClientWidth - kMargin, measure.bottom}, 0);
  // Centered below the text, where the box puts its OK.
  const int buttonLeft = (kClientWidth - kButtonWidth) / 2;
  const RECT button = {buttonLeft, clientHeight - 12 - kButtonHeight, buttonLeft + kButtonWidth, clientHeight - 12};
  addControl(w, L"BUTTON", L"OK", WS_TABSTOP | BS_DEFPUSHBUTTON, button, kCloseButtonId);
  u.invalidateRect(w->window, nullptr, TRUE);
}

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

// The application has shown itself (or will never need the window).
bool applicationIsUp(ProgressWindow* w, HANDLE child, ULONGLONG startedAt) {
  if (WaitForSingleObject(child, 0) == WAIT_OBJECT_0) return true;
  if (GetTickCount64() - startedAt >= kMaxShownAfterChildMs) return true;
  if (w->user->waitForInputIdle(child, 0) == 0) return true;
  WindowSearch search = {w->user, GetProcessId(child), false};
  w->user->enumWindows(findShownWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Waits out the delay; false when the extraction ended (or failed) first.
bool delayPasses(ProgressWindow* w) {
  for (;;) {
    if (!progressDelayGoesOn(&w->state)) return false;
    const ULONGLONG elapsed = msSinceProcessStart();
    if (elapsed >= w->state.delayMs) return true;
    progressWaitForNews(&w->state, static_cast<std::uint32_t>(w->state.delayMs - elapsed));
  }
}

void runWindow(ProgressWindow* w) {
  const UserCalls& u = *w->user;
  bool childAllowed = false;
  for (;;) {
    HANDLE wake = eventSystemHandle(w->state.wake);
    const DWORD woke = u.msgWaitForMultipleObjects(1, &wake, FALSE, kFrameMs, QS_ALLINPUT);
    (void)woke;
    MSG msg;
    while (u.peekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) return;
      u.translateMessage(&msg);
      u.dispatchMessage(&msg);
    }
    const ProgressNews news = progressPoll(&w->state);
    HANDLE child = news.child;
    const ULONGLONG startedAt = news.childStartedAt;
    if (w->showingFailure) continue;
    if (news.failure != nullptr) {
      w->shownFailure = news.failure;
      showFailureLayout(w);
      continue;
    }
    u.invalidateRect(w->window, &w->bar, FALSE);
    if (child != nullptr) {
      if (!childAllowed) {
        // The application may take the foreground the launcher was given.
        u.allowSetForegroundWindow(GetProcessId(child));
        childAllowed = true;
      }
      if (applicationIsUp(w, child, startedAt)) u.destroyWindow(w->window);
    }
  }
}

void windowThread(void* context) {
  ProgressWindow* const w = static_cast<ProgressWindow*>(context);
  w->user = userCalls(&w->calls);
  if (w->user == nullptr || !onInteractiveStation(w->user) || !prepareWindow(w)) {
    progressEnd(&w->state);
    return;
  }
  if (!delayPasses(w)) return;
  gMessagesOf = w;
  w->window = createWindow(w);
  if (!progressShow(&w->state, w->window != nullptr)) {
    if (w->window != nullptr) w->user->destroyWindow(w->window);
    return;
  }
  w->user->showWindow(w->window, SW_SHOWNOACTIVATE);
  runWindow(w);
  progressEnd(&w->state);
}

// The first written byte: the thread starts (extraction_progress.h).
void startWindowThread(void* context) {
  progressBeginThread(&static_cast<ProgressWindow*>(context)->state, windowThread, context);
}
}  // namespace

void armProgressWindow(ProgressWindow* w, ExtractionProgress* counters, std::uint32_t delayMs, bool firstStart) {
  w->counters = counters;
  progressArm(&w->state, delayMs, firstStart);
  setFirstWriteHook(counters, startWindowThread, w);
}

void progressExtractionOver(ProgressWindow* w) { progressOver(&w->state); }

bool progressWindowRunning(ProgressWindow* w) { return progressRunning(&w->state); }

void progressChildStarted(ProgressWindow* w, HANDLE child) {
  if (!progressTakeChild(&w->state, child, GetTickCount64()) && child != nullptr) CloseHandle(child);
}

bool showFailureInProgressWindow(ProgressWindow* w, const wchar_t* message) {
  return progressShowFailure(&w->state, message);
}

}  // namespace launcher
