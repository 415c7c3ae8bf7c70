// Child launch and supervision (see child.h).
#include "driver/child.h"

#include "base/fatal.h"

namespace launcher {

namespace {
// The only state two threads share: the main thread publishes and clears the
// handle, console handlers read it. Held by the main thread only to publish
// and clear (never across the wait); by a handler for the whole shutdown.
SRWLOCK gChildLock = SRWLOCK_INIT;
HANDLE gChild = nullptr;
}  // namespace

void launchChild(const wchar_t* executable, wchar_t* commandLine) {
  STARTUPINFOW startup;
  ZeroMemory(&startup, sizeof startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  startup.cb = sizeof startup;

  PROCESS_INFORMATION process;
  ZeroMemory(&process, sizeof process);
  if (!CreateProcessW(executable, commandLine, nullptr, nullptr, TRUE, NORMAL_PRIORITY_CLASS, nullptr, nullptr,
                      &startup, &process)) {
    fatalErrorCode("Error, couldn't launch child", GetLastError());
  }
  CloseHandle(process.hThread);

  AcquireSRWLockExclusive(&gChildLock);
  gChild = process.hProcess;
  ReleaseSRWLockExclusive(&gChildLock);
}

HANDLE duplicateChildHandle() {
  HANDLE copy = nullptr;
  if (gChild == nullptr ||
      !DuplicateHandle(GetCurrentProcess(), gChild, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
    return nullptr;
  }
  return copy;
}

std::uint32_t waitForChild() {
  // Only the main thread ever clears or closes the handle, so it may be
  // used here without the lock.
  HANDLE child = gChild;
  WaitForSingleObject(child, INFINITE);
  DWORD exitCode = 0;
  if (!GetExitCodeProcess(child, &exitCode)) exitCode = 1;

  AcquireSRWLockExclusive(&gChildLock);
  gChild = nullptr;
  ReleaseSRWLockExclusive(&gChildLock);
  CloseHandle(child);
  return exitCode;
}

void shutdownChild() {
  AcquireSRWLockExclusive(&gChildLock);
  if (gChild != nullptr && WaitForSingleObject(gChild, kShutdownGraceMs) != WAIT_OBJECT_0) {
    TerminateProcess(gChild, kTerminatedExitCode);
  }
  ReleaseSRWLockExclusive(&gChildLock);
}

BOOL WINAPI consoleCtrlHandler(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: shutdownChild(); break;
    default: break;
  }
  return FALSE;  // pass the event on: the system's own handling ends the launcher
}

}  // namespace launcher
