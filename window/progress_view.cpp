// The progress window's layout and painting (see progress_view.h).
#include "window/progress_view.h"

#include "base/extraction_progress.h"
#include "window/app_identity.h"
#include "window/splash_image.h"
#include "window/user_calls.h"

namespace launcher {

namespace {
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

// The view whose messages windowProc takes: the system calls it with no
// context of ours. Set by createProgressView before it makes the window.
ProgressView* gMessagesOf;

void paintBar(ProgressView* v, HDC dc) {
  const UserCalls& u = *v->user;
  u.fillRect(dc, &v->bar, u.getSysColorBrush(COLOR_WINDOW));
  u.frameRect(dc, &v->bar, u.getSysColorBrush(COLOR_BTNSHADOW));
  RECT inner = {v->bar.left + 1, v->bar.top + 1, v->bar.right - 1, v->bar.bottom - 1};
  const LONG width = inner.right - inner.left;
  const ProgressFigures f = progressFigures(v->counters);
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

void paint(ProgressView* v, HWND window) {
  const UserCalls& u = *v->user;
  PAINTSTRUCT ps;
  HDC dc = u.beginPaint(window, &ps);
  u.setBkMode(dc, TRANSPARENT);
  u.setTextColor(dc, u.getSysColor(COLOR_WINDOWTEXT));
  if (v->showingSplash && !v->showingFailure) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = v->splash.width;
    info.bmiHeader.biHeight = -v->splash.height;  // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    RECT client;
    u.getClientRect(window, &client);
    const int left = (client.right - v->splash.width) / 2;
    u.setDIBitsToDevice(dc, left, 0, v->splash.width, v->splash.height, 0, 0, 0, v->splash.height, v->splash.pixels,
                        &info, DIB_RGB_COLORS);
  } else if (v->showingFailure) {
    // As the message box shows a failure: the system's error icon beside
    // the text, the application's name in the title alone.
    if (v->errorIcon != nullptr) {
      u.drawIconEx(dc, kMargin, kMargin, v->errorIcon, kIconSize, kIconSize, 0, nullptr, DI_NORMAL);
    }
  } else {
    if (v->icon != nullptr) u.drawIconEx(dc, kMargin, kMargin, v->icon, kIconSize, kIconSize, 0, nullptr, DI_NORMAL);
    RECT name = {kTextLeft, kNameTop, kClientWidth - kMargin, kLineTop};
    u.selectObject(dc, v->boldFont);
    u.drawText(dc, v->name, -1, &name, DT_LEFT | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
    u.selectObject(dc, v->font);
    RECT line = {kTextLeft, kLineTop, kClientWidth - kMargin, kBarTop - 4};
    u.drawText(dc, v->firstStart ? L"Preparing the first start\u2026" : L"Updating the application\u2019s files\u2026",
               -1, &line, DT_LEFT | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
  }
  if (!v->showingFailure) paintBar(v, dc);
  u.endPaint(window, &ps);
}

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  ProgressView* const v = gMessagesOf;
  switch (message) {
    case WM_PAINT: paint(v, window); return 0;
    case WM_COMMAND:
      if (LOWORD(wParam) == kCloseButtonId) v->user->destroyWindow(window);
      return 0;
    case WM_DESTROY: v->user->postQuitMessage(0); return 0;
    default: return v->user->defWindowProc(window, message, wParam, lParam);
  }
}

// The work area of the monitor under the cursor (where a person looks when
// they have just double-clicked), 1024 x 768 when the system can't say.
RECT cursorWorkArea(ProgressView* v) {
  const UserCalls& u = *v->user;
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
RECT placed(ProgressView* v, int clientWidth, int clientHeight) {
  const UserCalls& u = *v->user;
  RECT outer = {0, 0, clientWidth, clientHeight};
  u.adjustWindowRectEx(&outer, kStyle, FALSE, kExStyle);
  const RECT work = cursorWorkArea(v);
  const LONG width = outer.right - outer.left;
  const LONG height = outer.bottom - outer.top;
  const LONG x = work.left + (work.right - work.left - width) / 2;
  const LONG y = work.top + (work.bottom - work.top - height) / 2;
  return RECT{x, y, x + width, y + height};
}

// The work area of the monitor under the cursor, less the window's frame:
// the most a splash image may take.
void splashRoom(ProgressView* v, int* width, int* height) {
  const UserCalls& u = *v->user;
  const RECT work = cursorWorkArea(v);
  RECT frame = {0, 0, 0, 0};
  u.adjustWindowRectEx(&frame, kStyle, FALSE, kExStyle);
  *width = (work.right - work.left) - (frame.right - frame.left);
  *height = (work.bottom - work.top) - (frame.bottom - frame.top) - (kBarHeight + 24);
}

bool makeFonts(ProgressView* v) {
  NONCLIENTMETRICSW metrics = {};
  metrics.cbSize = sizeof metrics;
  if (!v->user->systemParametersInfo(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) return false;
  v->font = v->user->createFontIndirect(&metrics.lfMessageFont);
  LOGFONTW bold = metrics.lfMessageFont;
  bold.lfWeight = FW_BOLD;
  v->boldFont = v->user->createFontIndirect(&bold);
  return v->font != nullptr && v->boldFont != nullptr;
}

}  // namespace

// The rest is made while the delay runs because under Wine it takes a good
// part of the delay (docs/performance.md).
bool prepareProgressView(ProgressView* v) {
  const UserCalls& u = *v->user;
  HINSTANCE instance = GetModuleHandleW(nullptr);
  applicationName(v->name);
  v->icon = applicationIcon(v->user, kIconSize);
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = windowProc;
  wc.hInstance = instance;
  wc.hIcon = v->icon;
  wc.hCursor = static_cast<HCURSOR>(u.loadImage(nullptr, MAKEINTRESOURCEW(32512), IMAGE_CURSOR, 0, 0,  // IDC_ARROW
                                                LR_SHARED | LR_DEFAULTSIZE));
  wc.hbrBackground = u.getSysColorBrush(COLOR_BTNFACE);
  wc.lpszClassName = kClassName;
  if (u.registerClassEx(&wc) == 0 || !makeFonts(v)) return false;
  int clientWidth = kClientWidth;
  int clientHeight = kClientHeight;
  int roomWidth = 0;
  int roomHeight = 0;
  splashRoom(v, &roomWidth, &roomHeight);
  v->showingSplash = loadSplashImage(v->user, roomWidth, roomHeight, &v->splash);
  if (v->showingSplash) {
    clientWidth = v->splash.width > kSplashMinWidth ? v->splash.width : kSplashMinWidth;
    clientHeight = v->splash.height + kBarHeight + 24;
  }
  v->bar = RECT{kMargin, clientHeight - kBarHeight - (v->showingSplash ? 12 : kMargin), clientWidth - kMargin,
                clientHeight - (v->showingSplash ? 12 : kMargin)};
  v->clientWidth = clientWidth;
  v->clientHeight = clientHeight;
  return true;
}

HWND createProgressView(ProgressView* v) {
  gMessagesOf = v;
  const RECT at = placed(v, v->clientWidth, v->clientHeight);
  v->window = v->user->createWindowEx(kExStyle, kClassName, v->name, kStyle, at.left, at.top, at.right - at.left,
                                      at.bottom - at.top, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  return v->window;
}

void redrawProgressBar(ProgressView* v) { v->user->invalidateRect(v->window, &v->bar, FALSE); }

namespace {
HWND addControl(ProgressView* v, const wchar_t* cls, const wchar_t* text, DWORD style, const RECT& at, int id) {
  HWND control = v->user->createWindowEx(
      0, cls, text, WS_CHILD | WS_VISIBLE | style, at.left, at.top, at.right - at.left, at.bottom - at.top, v->window,
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
  if (control != nullptr) v->user->sendMessage(control, WM_SETFONT, reinterpret_cast<WPARAM>(v->font), TRUE);
  return control;
}

// The failure's message laid out as the message box lays out the same
// failure when no window is up, so that the two look like one product: the
// application's name as the title, the system's error icon, the message
// and its plain sentence (a text control, so that it can be selected and
// read by accessibility tools), and a button that closes the window.
void layOutFailure(ProgressView* v) {
  const UserCalls& u = *v->user;
  v->errorIcon =
      static_cast<HICON>(u.loadImage(nullptr, MAKEINTRESOURCEW(32513), IMAGE_ICON, kIconSize, kIconSize,  // IDI_HAND
                                     LR_SHARED));
  // The text's height at the window's width (DT_CALCRECT draws nothing).
  RECT measure = {kTextLeft, kFailureTextTop, kClientWidth - kMargin, kFailureTextTop + 1};
  HDC dc = u.getDC(v->window);
  HGDIOBJ before = u.selectObject(dc, v->font);
  u.drawText(dc, v->shownFailure, -1, &measure, DT_LEFT | DT_WORDBREAK | DT_NOPREFIX | DT_CALCRECT);
  u.selectObject(dc, before);
  u.releaseDC(v->window, dc);
  const int textBottom = measure.bottom > kMargin + kIconSize ? measure.bottom : kMargin + kIconSize;
  const int clientHeight = textBottom + kMargin + kButtonHeight + 12;
  const RECT at = placed(v, kClientWidth, clientHeight);
  u.setWindowPos(v->window, nullptr, at.left, at.top, at.right - at.left, at.bottom - at.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  addControl(v, L"STATIC", v->shownFailure, SS_LEFT | SS_NOPREFIX,
             RECT{kTextLeft, kFailureTextTop, kClientWidth - kMargin, measure.bottom}, 0);
  // Centered below the text, where the box puts its OK.
  const int buttonLeft = (kClientWidth - kButtonWidth) / 2;
  const RECT button = {buttonLeft, clientHeight - 12 - kButtonHeight, buttonLeft + kButtonWidth, clientHeight - 12};
  addControl(v, L"BUTTON", L"OK", WS_TABSTOP | BS_DEFPUSHBUTTON, button, kCloseButtonId);
  u.invalidateRect(v->window, nullptr, TRUE);
}
}  // namespace

void showFailureView(ProgressView* v, const wchar_t* message) {
  v->shownFailure = message;
  v->showingFailure = true;
  layOutFailure(v);
}

}  // namespace launcher
