// The window tests' Windows-side starter and observer: starts a program
// the way a person or another program would (shown or hidden, with no
// standard handles, or with standard error in a file) and, while it runs,
// enumerates the visible top-level windows on the desktop, printing:
//   window +MS PID-KIND TITLE   the first time a window shows (KIND: own for
//                               the started process, other for any other)
//   gone +MS TITLE              when one of the started process's windows goes
//   box +MS TITLE               when one of them shows a message (it has an OK button)
//   box-text TEXT               each text of that message
//   exit CODE                   its 32-bit exit code (hex)
//   peak-working-set BYTES      its peak working set as last read while it ran, for the benchmark
// --dismiss-after MS presses OK on such a message MS after it showed.
// --hold FILE keeps FILE open (made when missing) without sharing while the
// program runs, as another program using it would.
//
//   ormix-window-watch [--hidden] [--no-std] [--stderr FILE] [--dismiss-after MS] [--hold FILE]
//                      -- PROGRAM ARGS...
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {
constexpr DWORD kPollMs = 20;

struct Seen {
  HWND window;
  std::wstring title;
  bool own;
  bool gone;
  ULONGLONG shownAt;  // since the start; once it shows a message, since then
  bool boxed;
};

DWORD gPid;
std::vector<Seen> gSeen;
std::vector<HWND> gNow;

BOOL CALLBACK collect(HWND window, LPARAM) {
  if (IsWindowVisible(window)) gNow.push_back(window);
  return TRUE;
}

BOOL CALLBACK printText(HWND control, LPARAM) {
  wchar_t cls[64], text[2048];
  GetClassNameW(control, cls, 64);
  if (_wcsicmp(cls, L"Static") == 0 && GetWindowTextW(control, text, 2048) > 0) {
    std::printf("box-text %ls\n", text);
  }
  return TRUE;
}

BOOL CALLBACK findOk(HWND control, LPARAM found) {
  wchar_t cls[64], text[16];
  GetClassNameW(control, cls, 64);
  if (_wcsicmp(cls, L"Button") == 0 && GetWindowTextW(control, text, 16) > 0 && std::wcscmp(text, L"OK") == 0) {
    *reinterpret_cast<bool*>(found) = true;
  }
  return TRUE;
}

// A window that shows a message: it has an OK button.
bool isBox(HWND window) {
  bool found = false;
  EnumChildWindows(window, findOk, reinterpret_cast<LPARAM>(&found));
  return found;
}
}  // namespace

int wmain(int argc, wchar_t** argv) {
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  BOOL inherit = FALSE;
  long dismissAfter = -1;
  int i = 1;
  for (; i < argc && std::wcscmp(argv[i], L"--") != 0; ++i) {
    if (std::wcscmp(argv[i], L"--hidden") == 0) {
      startup.dwFlags |= STARTF_USESHOWWINDOW;
      startup.wShowWindow = SW_HIDE;
    } else if (std::wcscmp(argv[i], L"--no-std") == 0) {
      startup.dwFlags |= STARTF_USESTDHANDLES;  // all three null
    } else if (std::wcscmp(argv[i], L"--stderr") == 0 && i + 1 < argc) {
      SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
      startup.dwFlags |= STARTF_USESTDHANDLES;
      startup.hStdError = CreateFileW(argv[++i], GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS, 0, nullptr);
      inherit = TRUE;
    } else if (std::wcscmp(argv[i], L"--dismiss-after") == 0 && i + 1 < argc) {
      dismissAfter = std::wcstol(argv[++i], nullptr, 10);
    } else if (std::wcscmp(argv[i], L"--hold") == 0 && i + 1 < argc) {
      // Left open until this process ends.
      if (CreateFileW(argv[++i], GENERIC_READ, 0, nullptr, OPEN_ALWAYS, 0, nullptr) == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "cannot hold %ls: error %lu\n", argv[i], GetLastError());
        return 2;
      }
    } else {
      std::fprintf(stderr, "unknown option %ls\n", argv[i]);
      return 2;
    }
  }
  if (i + 1 >= argc) return 2;
  std::wstring line;
  for (int a = i + 1; a < argc; ++a) line += (a > i + 1 ? L" \"" : L"\"") + std::wstring(argv[a]) + L"\"";
  PROCESS_INFORMATION process = {};
  const ULONGLONG started = GetTickCount64();
  if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, inherit, 0, nullptr, nullptr, &startup, &process)) {
    std::fprintf(stderr, "cannot start: error %lu\n", GetLastError());
    return 2;
  }
  gPid = process.dwProcessId;
  bool running = true;
  SIZE_T peak = 0;  // read while it runs: Wine reports none for an ended process
  while (running) {
    running = WaitForSingleObject(process.hProcess, kPollMs) == WAIT_TIMEOUT;
    PROCESS_MEMORY_COUNTERS memory = {};
    if (running && K32GetProcessMemoryInfo(process.hProcess, &memory, sizeof memory) &&
        memory.PeakWorkingSetSize > peak) {
      peak = memory.PeakWorkingSetSize;
    }
    const ULONGLONG now = GetTickCount64() - started;
    gNow.clear();
    EnumWindows(collect, 0);
    for (HWND w : gNow) {
      bool known = false;
      for (const Seen& s : gSeen) known = known || (s.window == w && !s.gone);
      if (known) continue;
      DWORD pid = 0;
      GetWindowThreadProcessId(w, &pid);
      wchar_t title[512] = L"";
      GetWindowTextW(w, title, 512);
      gSeen.push_back(Seen{w, title, pid == gPid, false, now, false});
      std::printf("window +%llu %s %ls\n", now, pid == gPid ? "own" : "other", title);
      std::fflush(stdout);
    }
    // A message may show in a window that was up before (the progress window).
    for (Seen& s : gSeen) {
      if (s.own && !s.gone && !s.boxed && isBox(s.window)) {
        s.boxed = true;
        s.shownAt = now;
        std::printf("box +%llu %ls\n", now, s.title.c_str());
        EnumChildWindows(s.window, printText, 0);
        std::fflush(stdout);
      }
    }
    for (Seen& s : gSeen) {
      if (s.gone) continue;
      bool still = false;
      for (HWND w : gNow) still = still || w == s.window;
      if (!still) {
        s.gone = true;
        std::printf("gone +%llu %ls\n", now, s.title.c_str());
      } else if (s.boxed && dismissAfter >= 0 && now - s.shownAt >= static_cast<ULONGLONG>(dismissAfter)) {
        PostMessageW(s.window, WM_COMMAND, IDOK, 0);
      }
    }
  }
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  std::printf("exit 0x%08lx\n", code);
  std::printf("peak-working-set %llu\n", static_cast<unsigned long long>(peak));
  return 0;
}
