// What the progress window shows and how it is laid out: the application's
// icon and name (or its splash image), the line saying whether this is a
// first start or an update, the bar over the bytes still to be decoded, and
// the failure's message in place of all that when a start fails while the
// window is up. Made, painted and laid out on the window's thread only; when
// the window is made and closed is progress_window.cpp's.
#pragma once

#include <windows.h>

#include "base/extraction_progress.h"
#include "window/app_identity.h"
#include "window/splash_image.h"
#include "window/user_calls.h"

namespace launcher {

// The window as its thread draws it. Part of the driver's ProgressWindow,
// in static storage (all zero).
struct ProgressView {
  const ExtractionProgress* counters;  // set when the window is armed: what the bar shows
  bool firstStart;                     // set when the window is armed: which line it shows
  const UserCalls* user;
  HWND window;
  HICON icon;
  HICON errorIcon;  // the system's, as a message box shows it: the failure view's
  HFONT font;
  HFONT boldFont;
  wchar_t name[kAppNameUnits];
  SplashPixels splash;
  bool showingSplash;
  bool showingFailure;
  const wchar_t* shownFailure;
  RECT bar;
  int clientWidth;
  int clientHeight;
};

// Everything but the window itself: the class, the fonts, the icon and the
// splash image and the layout they make, done while the delay runs so that
// only the window is left to make when it ends. False when the class or the
// fonts can't be made: then no window shows.
bool prepareProgressView(ProgressView* v);

// The window, not yet shown, centered on the monitor of the cursor; null
// when it can't be made. Its messages come to this view from here on.
HWND createProgressView(ProgressView* v);

// The bar asked to be painted again (it moves even when no byte was written).
void redrawProgressBar(ProgressView* v);

// `message` shown in place of the bar, laid out as the failure's message
// box would show it, with a button that closes the window.
void showFailureView(ProgressView* v, const wchar_t* message);

}  // namespace launcher
