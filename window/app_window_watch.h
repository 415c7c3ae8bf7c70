// Watching for the application's window: whether the application a start
// ran has shown itself (its first visible top-level window, or idle for
// input), ended, or had long enough, so that the progress window can close.
#pragma once

#include <windows.h>

#include "window/user_calls.h"

namespace launcher {

// The longest the window stays up after the application started: long
// enough for an application that shows its window within seconds, short
// enough that one that never shows any (a tray program) doesn't keep it.
constexpr DWORD kMaxShownAfterChildMs = 4000;

// Whether the application `child`, started at `startedAt` (GetTickCount64),
// has shown itself or will never need the progress window.
bool applicationIsUp(const UserCalls* user, HANDLE child, ULONGLONG startedAt);

}  // namespace launcher
