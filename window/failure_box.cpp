// The failure viewer (see failure_box.h).
#include "window/failure_box.h"

#include "window/app_identity.h"
#include "window/progress_window.h"
#include "window/user_calls.h"

namespace launcher {

namespace {
wchar_t gTitle[kAppNameUnits];  // the failing thread's
}  // namespace

void showFailure(const wchar_t* message) {
  if (showFailureInProgressWindow(message)) return;
  const UserCalls* u = userCalls();
  if (u == nullptr || !onInteractiveStation()) return;
  applicationName(gTitle);
  u->messageBox(nullptr, message, gTitle, MB_OK | MB_ICONERROR);
}

}  // namespace launcher
