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

// Shared between the main thread (and any thread that fails) and the
// window's thread.
ProgressState gProgress;

// The window's thread only.
const UserCalls* gUser;
HWND gWindow;
HICON gIcon;
HICON gErrorIcon;  // the system's, as a message box shows it: the failure view's
HFONT gFont;
HFONT gBoldFont;
wchar_t gName[kAppNameUnits];
SplashPixels gSplash;
bool gShowingSplash;
bool gShowingFailure;
const wchar_t* gShownFailure;
RECT gBar;

ULONGLONG msSinceProcessStart() {
  FILETIME created, exited, kernel, user, now;
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
  GetSystemTimeAsFileTime(&now);
  const ULONGLONG a = (static_cast<ULONGLONG>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
  const ULONGLONG b = (static_cast<ULONGLONG>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  return b > a ? (b - a) / 10000 : 0;  // 100 ns units
}

void paintBar(HDC dc) {
  const UserCalls& u = *gUser;
  u.fillRect(dc, &gBar, u.getSysColorBrush(COLOR_WINDOW));
  u.frameRect(dc, &gBar, u.getSysColorBrush(COLOR_BTNSHADOW));
  RECT inner = {gBar.left + 1, gBar.top + 1, gBar.right - 1, gBar.bottom - 1};
  const LONG width = inner.right - inner.left;
  const ProgressFigures f = progressFigures();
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

void paint(HWND window) {
  const UserCalls& u = *gUser;
  PAINTSTRUCT ps;
  HDC dc = u.beginPaint(window, &ps);
  u.setBkMode(dc, TRANSPARENT);
  u.setTextColor(dc, u.getSysColor(COLOR_WINDOWTEXT));
  if (gShowingSplash && !gShowingFailure) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = gSplash.width;
    info.bmiHeader.biHeight = -gSplash.height;  // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    RECT client;
    u.getClientRect(window, &client);
    const int left = (client.right - gSplash.width) / 2;
    u.setDIBitsToDevice(dc, left, 0, gSplash.width, gSplash.height, 0, 0, 0, gSplash.height, gSplash.pixels, &info,
                        DIB_RGB_COLORS);
  } else if (gShowingFailure) {
    // As the message box shows a failure: the system's error icon beside
    // the text, the application's name in the title alone.
    if (gErrorIcon != nullptr) {
      u.drawIconEx(dc, kMargin, kMargin, gErrorIcon, kIconSize, kIconSize, 0, nullptr, DI_NORMAL);
    }
  } else {
    if (gIcon != nullptr) u.drawIconEx(dc, kMargin, kMargin, gIcon, kIconSize, kIconSize, 0, nullptr, DI_NORMAL);
    RECT name = {kTextLeft, kNameTop, kClientWidth - kMargin, kLineTop};
    u.selectObject(dc, gBoldFont);
    u.drawText(dc, gName, -1, &name, DT_LEFT | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
    u.selectObject(dc, gFont);
    RECT line = {kTextLeft, kLineTop, kClientWidth - kMargin, kBarTop - 4};
    u.drawText(dc, gProgress.firstStart ? L"Preparing the first start\u2026" : L"Updating the application\u2019s files\u2026",
               -1, &line, DT_LEFT | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
  }
  if (!gShowingFailure) paintBar(dc);
  u.endPaint(window, &ps);
}

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_PAINT:
      paint(window);
      return 0;
    case WM_COMMAND:
      if (LOWORD(w) == kCloseButtonId) gUser->destroyWindow(window);
      return 0;
    case WM_DESTROY:
      gUser->postQuitMessage(0);
      return 0;
    default:
      return gUser->defWindowProc(window, message, w, l);
  }
}

// The work area of the monitor under the cursor (where a person looks when
// they have just double-clicked), 1024 x 768 when the system can't say.
RECT cursorWorkArea() {
  const UserCalls& u = *gUser;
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
RECT placed(int clientWidth, int clientHeight) {
  const UserCalls& u = *gUser;
  RECT outer = {0, 0, clientWidth, clientHeight};
  u.adjustWindowRectEx(&outer, kStyle, FALSE, kExStyle);
  const RECT work = cursorWorkArea();
  const LONG w = outer.right - outer.left;
  const LONG h = outer.bottom - outer.top;
  const LONG x = work.left + (work.right - work.left - w) / 2;
  const LONG y = work.top + (work.bottom - work.top - h) / 2;
  return RECT{x, y, x + w, y + h};
}

// The work area of the monitor under the cursor, less the window's frame:
// the most a splash image may take.
void splashRoom(int* width, int* height) {
  const UserCalls& u = *gUser;
  const RECT work = cursorWorkArea();
  RECT frame = {0, 0, 0, 0};
  u.adjustWindowRectEx(&frame, kStyle, FALSE, kExStyle);
  *width = (work.right - work.left) - (frame.right - frame.left);
  *height = (work.bottom - work.top) - (frame.bottom - frame.top) - (kBarHeight + 24);
}

bool makeFonts() {
  NONCLIENTMETRICSW metrics = {};
  metrics.cbSize = sizeof metrics;
  if (!gUser->systemParametersInfo(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) return false;
  gFont = gUser->createFontIndirect(&metrics.lfMessageFont);
  LOGFONTW bold = metrics.lfMessageFont;
  bold.lfWeight = FW_BOLD;
  gBoldFont = gUser->createFontIndirect(&bold);
  return gFont != nullptr && gBoldFont != nullptr;
}

// Everything but the window itself: the libraries, the class, the fonts,
// the icon and the splash image, made while the delay runs so that only
// the window is left to make when it ends (under Wine the rest takes about
// half a second).
int gClientWidth;
int gClientHeight;

bool prepareWindow() {
  const UserCalls& u = *gUser;
  HINSTANCE instance = GetModuleHandleW(nullptr);
  applicationName(gName);
  gIcon = applicationIcon(kIconSize);
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = windowProc;
  wc.hInstance = instance;
  wc.hIcon = gIcon;
  wc.hCursor = static_cast<HCURSOR>(u.loadImage(nullptr, MAKEINTRESOURCEW(32512), IMAGE_CURSOR, 0, 0,  // IDC_ARROW
                                                LR_SHARED | LR_DEFAULTSIZE));
  wc.hbrBackground = u.getSysColorBrush(COLOR_BTNFACE);
  wc.lpszClassName = kClassName;
  if (u.registerClassEx(&wc) == 0 || !makeFonts()) return false;
  int clientWidth = kClientWidth;
  int clientHeight = kClientHeight;
  int roomWidth = 0;
  int roomHeight = 0;
  splashRoom(&roomWidth, &roomHeight);
  gShowingSplash = loadSplashImage(roomWidth, roomHeight, &gSplash);
  if (gShowingSplash) {
    clientWidth = gSplash.width > kSplashMinWidth ? gSplash.width : kSplashMinWidth;
    clientHeight = gSplash.height + kBarHeight + 24;
  }
  gBar = RECT{kMargin, clientHeight - kBarHeight - (gShowingSplash ? 12 : kMargin), clientWidth - kMargin,
              clientHeight - (gShowingSplash ? 12 : kMargin)};
  gClientWidth = clientWidth;
  gClientHeight = clientHeight;
  return true;
}

HWND createWindow() {
  const RECT at = placed(gClientWidth, gClientHeight);
  return gUser->createWindowEx(kExStyle, kClassName, gName, kStyle, at.left, at.top, at.right - at.left,
                               at.bottom - at.top, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
}

HWND addControl(const wchar_t* cls, const wchar_t* text, DWORD style, const RECT& at, int id) {
  HWND control = gUser->createWindowEx(0, cls, text, WS_CHILD | WS_VISIBLE | style, at.left, at.top,
                                       at.right - at.left, at.bottom - at.top, gWindow,
                                       reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr),
                                       nullptr);
  if (control != nullptr) gUser->sendMessage(control, WM_SETFONT, reinterpret_cast<WPARAM>(gFont), TRUE);
  return control;
}

// The failure's message laid out as the message box lays out the same
// failure when no window is up, so that the two look like one product: the
// application's name as the title, the system's error icon, the message
// and its plain sentence (a text control, so that it can be selected and
// read by accessibility tools), and a button that closes the window.
void showFailureLayout() {
  const UserCalls& u = *gUser;
  gShowingFailure = true;
  gErrorIcon = static_cast<HICON>(u.loadImage(nullptr, MAKEINTRESOURCEW(32513), IMAGE_ICON, kIconSize, kIconSize,  // IDI_HAND
                                              LR_SHARED));
  // The text's height at the window's width (DT_CALCRECT draws nothing).
  RECT measure = {kTextLeft, kFailureTextTop, kClientWidth - kMargin, kFailureTextTop + 1};
  HDC dc = u.getDC(gWindow);
  HGDIOBJ before = u.selectObject(dc, gFont);
  u.drawText(dc, gShownFailure, -1, &measure, DT_LEFT | DT_WORDBREAK | DT_NOPREFIX | DT_CALCRECT);
  u.selectObject(dc, before);
  u.releaseDC(gWindow, dc);
  const int textBottom = measure.bottom > kMargin + kIconSize ? measure.bottom : kMargin + kIconSize;
  const int clientHeight = textBottom + kMargin + kButtonHeight + 12;
  const RECT at = placed(kClientWidth, clientHeight);
  u.setWindowPos(gWindow, nullptr, at.left, at.top, at.right - at.left, at.bottom - at.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  addControl(L"STATIC", gShownFailure, SS_LEFT | SS_NOPREFIX,
             RECT{kTextLeft, kFailureTextTop, kClientWidth - kMargin, measure.bottom}, 0);
  // Centered below the text, where the box puts its OK.
  const int buttonLeft = (kClientWidth - kButtonWidth) / 2;
  const RECT button = {buttonLeft, clientHeight - 12 - kButtonHeight, buttonLeft + kButtonWidth, clientHeight - 12};
  addControl(L"BUTTON", L"OK", WS_TABSTOP | BS_DEFPUSHBUTTON, button, kCloseButtonId);
  u.invalidateRect(gWindow, nullptr, TRUE);
}

struct WindowSearch {
  DWORD pid;
  bool found;
};

BOOL CALLBACK findShownWindow(HWND window, LPARAM l) {
  auto* search = reinterpret_cast<WindowSearch*>(l);
  DWORD pid = 0;
  gUser->getWindowThreadProcessId(window, &pid);
  if (pid == search->pid && gUser->isWindowVisible(window) && gUser->getWindow(window, GW_OWNER) == nullptr) {
    search->found = true;
    return FALSE;
  }
  return TRUE;
}

// The application has shown itself (or will never need the window).
bool applicationIsUp(HANDLE child, ULONGLONG startedAt) {
  if (WaitForSingleObject(child, 0) == WAIT_OBJECT_0) return true;
  if (GetTickCount64() - startedAt >= kMaxShownAfterChildMs) return true;
  if (gUser->waitForInputIdle(child, 0) == 0) return true;
  WindowSearch search = {GetProcessId(child), false};
  gUser->enumWindows(findShownWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Waits out the delay; false when the extraction ended (or failed) first.
bool delayPasses() {
  for (;;) {
    if (!progressDelayGoesOn(&gProgress)) return false;
    const ULONGLONG elapsed = msSinceProcessStart();
    if (elapsed >= gProgress.delayMs) return true;
    progressWaitForNews(&gProgress, static_cast<std::uint32_t>(gProgress.delayMs - elapsed));
  }
}

void runWindow() {
  const UserCalls& u = *gUser;
  bool childAllowed = false;
  for (;;) {
    HANDLE wake = eventSystemHandle(gProgress.wake);
    const DWORD woke = u.msgWaitForMultipleObjects(1, &wake, FALSE, kFrameMs, QS_ALLINPUT);
    (void)woke;
    MSG msg;
    while (u.peekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) return;
      u.translateMessage(&msg);
      u.dispatchMessage(&msg);
    }
    const ProgressNews news = progressPoll(&gProgress);
    HANDLE child = news.child;
    const ULONGLONG startedAt = news.childStartedAt;
    if (gShowingFailure) continue;
    if (news.failure != nullptr) {
      gShownFailure = news.failure;
      showFailureLayout();
      continue;
    }
    u.invalidateRect(gWindow, &gBar, FALSE);
    if (child != nullptr) {
      if (!childAllowed) {
        // The application may take the foreground the launcher was given.
        u.allowSetForegroundWindow(GetProcessId(child));
        childAllowed = true;
      }
      if (applicationIsUp(child, startedAt)) u.destroyWindow(gWindow);
    }
  }
}

void windowThread(void*) {
  gUser = userCalls();
  if (gUser == nullptr || !onInteractiveStation() || !prepareWindow()) {
    progressEnd(&gProgress);
    return;
  }
  if (!delayPasses()) return;
  gWindow = createWindow();
  if (!progressShow(&gProgress, gWindow != nullptr)) {
    if (gWindow != nullptr) gUser->destroyWindow(gWindow);
    return;
  }
  gUser->showWindow(gWindow, SW_SHOWNOACTIVATE);
  runWindow();
  progressEnd(&gProgress);
}

// The first written byte: the thread starts (extraction_progress.h).
void startWindowThread() { progressBeginThread(&gProgress, windowThread, nullptr); }
}  // namespace

void armProgressWindow(std::uint32_t delayMs, bool firstStart) {
  progressArm(&gProgress, delayMs, firstStart);
  setFirstWriteHook(startWindowThread);
}

void progressExtractionOver() { progressOver(&gProgress); }

bool progressWindowRunning() { return progressRunning(&gProgress); }

void progressChildStarted(HANDLE child) {
  if (!progressTakeChild(&gProgress, child, GetTickCount64()) && child != nullptr) CloseHandle(child);
}

bool showFailureInProgressWindow(const wchar_t* message) { return progressShowFailure(&gProgress, message); }

}  // namespace launcher
