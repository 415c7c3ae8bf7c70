// The child process: its launch with the launcher's handles, environment and
// directory, the unbounded wait for its exit code, and the console control
// handler that gives a running child 5000 ms to end before terminating it.
#pragma once

#include <windows.h>

#include <cstdint>

namespace launcher {

constexpr DWORD kShutdownGraceMs = 5000;
// Exit code of a child ended after the grace: the status of a console
// process ended by Ctrl+C, so that a forced end never reads as success.
constexpr UINT kTerminatedExitCode = 0xC000013A;

// Creates the child from `executable` (the first record's target path, empty
// when the archive held no file) with `commandLine` (driver/command_line.h;
// the system may write into it); "Error, couldn't launch child" with the
// system's code when that fails.
void launchChild(const wchar_t* executable, wchar_t* commandLine);
// A handle of the child launched above for another thread to watch (the
// caller closes it), or null when there is none or it can't be had.
HANDLE duplicateChildHandle();
// Waits without a time limit; the child's 32-bit exit code, 1 if unreadable.
std::uint32_t waitForChild();

BOOL WINAPI consoleCtrlHandler(DWORD event);
void shutdownChild();

}  // namespace launcher
