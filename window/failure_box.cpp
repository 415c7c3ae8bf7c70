// The failure viewer (see failure_box.h).
#include "window/failure_box.h"

#include "window/app_identity.h"
#include "window/progress_window.h"
#include "window/user_calls.h"

namespace launcher {

void showFailure(void* context, const wchar_t* message) {
  ProgressWindow* const window = static_cast<ProgressWindow*>(context);
  if (showFailureInProgressWindow(window, message)) return;
  const UserCalls* u = userCalls(&window->calls);
  if (u == nullptr || !onInteractiveStation(u)) return;
  wchar_t title[kAppNameUnits];
  applicationName(title);
  u->messageBox(nullptr, message, title, MB_OK | MB_ICONERROR);
}

}  // namespace launcher
