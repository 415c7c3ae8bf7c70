// Windows-side process runner for the tests (see process.h).
#include "tests/support/process.h"

#include <tlhelp32.h>

#include <cstdio>
#include <map>
#include <thread>

namespace testsupport {

namespace {

// Runs child processes for the tests and converts between argument lists, command lines and output
// lines. runProcess creates the pipes, has startProcess launch the child, then feeds and drains
// the pipes on threads while it waits for the exit. When startProcess is called directly, the
// caller owns the returned process handle and must close it.
std::wstring upper(std::wstring s) {
  for (auto& c : s) c = static_cast<wchar_t>(towupper(c));
  return s;
}

// This process's environment with the options applied, as a block for
// CreateProcessW (CREATE_UNICODE_ENVIRONMENT), or empty when unchanged.
std::wstring environmentBlock(const RunOptions& o) {
  if (o.setEnv.empty() && o.unsetEnv.empty()) return std::wstring();
  std::map<std::wstring, std::wstring> byKey;  // upper-cased name -> "Name=value"
  wchar_t* strings = GetEnvironmentStringsW();
  for (const wchar_t* p = strings; *p != 0; p += wcslen(p) + 1) {
    std::wstring entry(p);
    // The search starts at 1 because Windows keeps entries such as "=C:=C:\dir", whose names begin
    // with '='.
    const size_t eq = entry.find(L'=', 1);
    if (eq == std::wstring::npos) continue;
    byKey[upper(entry.substr(0, eq))] = entry;
  }
  FreeEnvironmentStringsW(strings);
  // Removal comes first, so a name in both lists ends up set. Upper-cased keys make PATH replace
  // Path instead of standing beside it.
  for (const auto& name : o.unsetEnv) byKey.erase(upper(name));
  for (const auto& kv : o.setEnv) byKey[upper(kv.first)] = kv.first + L"=" + kv.second;
  std::wstring block;
  for (const auto& kv : byKey) {
    block += kv.second;
    block.push_back(0);
  }
  // The block ends with an empty string, hence one more null after the last entry's own.
  block.push_back(0);
  return block;
}

// Wine, on a busy machine, now and then fails to bring a new process up:
// the process dies in Wine's own start-up, before any of its code ran, and
// CreateProcess fails with ERROR_INTERNAL_ERROR (Wine's answer when the new
// process ended before it reported itself started). Windows gives that
// error for no property of the program being started, so such a start is
// Wine's failure, not the test's: it is tried again, at most this many
// times, each retry noted on standard error so the test's output shows it.
// Every other failure to start is returned at once.
constexpr int kWineStartRetries = 2;
constexpr DWORD kWineStartFailure = ERROR_INTERNAL_ERROR;  // 1359
// Between tries: a moment for the machine's load to pass (milliseconds).
constexpr DWORD kWineRetryPauseMs = 200;
// How long a process terminated for passing its time may take to end.
constexpr DWORD kTerminatedWaitMs = 30000;

// Wine's client library prints this on the process's Unix standard error
// when the process loses its connection to Wine's server; the process is
// then ended by Wine whatever it was doing, with an exit status of Wine's
// choosing (0 seen).
constexpr char kWineClientError[] = "wine client error:";

void noteRetry(const std::wstring& commandLine, const char* why, int retry) {
  std::fprintf(stderr, "[wine retry %d of %d] %s: %ls\n", retry, kWineStartRetries, why, commandLine.c_str());
  std::fflush(stderr);
}

void drain(HANDLE pipe, std::string* into) {
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) into->append(buffer, got);
}

Started startOnce(const RunOptions& o, HANDLE in, HANDLE out, HANDLE err) {
  Started s;
  STARTUPINFOW si;
  ZeroMemory(&si, sizeof si);
  si.cb = sizeof si;
  BOOL inherit = FALSE;
  if (o.handles != StdHandles::kConsole) {
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in;
    si.hStdOutput = out;
    si.hStdError = err;
    inherit = o.handles == StdHandles::kPipes;
  } else {
    inherit = TRUE;
  }
  std::wstring commandLine = o.commandLine;
  std::wstring env = environmentBlock(o);
  PROCESS_INFORMATION pi;
  ZeroMemory(&pi, sizeof pi);
  if (!CreateProcessW(o.application.empty() ? nullptr : o.application.c_str(), &commandLine[0], nullptr, nullptr,
                      inherit, CREATE_UNICODE_ENVIRONMENT | o.creationFlags, env.empty() ? nullptr : &env[0],
                      o.currentDirectory.empty() ? nullptr : o.currentDirectory.c_str(), &si, &pi)) {
    s.error = GetLastError();
    return s;
  }
  CloseHandle(pi.hThread);
  s.process = pi.hProcess;
  s.pid = pi.dwProcessId;
  return s;
}

RunResult runOnce(const RunOptions& o) {
  RunResult r;
  SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
  HANDLE inRead = nullptr, inWrite = nullptr, outRead = nullptr, outWrite = nullptr, errRead = nullptr,
         errWrite = nullptr;
  if (o.handles == StdHandles::kPipes) {
    CreatePipe(&inRead, &inWrite, &sa, 0);
    CreatePipe(&outRead, &outWrite, &sa, 0);
    CreatePipe(&errRead, &errWrite, &sa, 0);
    SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
  }
  Started s = startProcess(o, inRead, outWrite, errWrite);
  if (o.handles == StdHandles::kPipes) {
    CloseHandle(inRead);
    CloseHandle(outWrite);
    CloseHandle(errWrite);
  }
  if (s.process == nullptr) {
    r.startError = s.error;
    if (o.handles == StdHandles::kPipes) {
      CloseHandle(inWrite);
      CloseHandle(outRead);
      CloseHandle(errRead);
    }
    return r;
  }
  r.started = true;
  r.pid = s.pid;
  std::thread outThread, errThread, inThread;
  if (o.handles == StdHandles::kPipes) {
    outThread = std::thread(drain, outRead, &r.out);
    errThread = std::thread(drain, errRead, &r.err);
    std::string input = o.input;
    inThread = std::thread([inWrite, input] {
      DWORD written = 0;
      if (!input.empty()) WriteFile(inWrite, input.data(), static_cast<DWORD>(input.size()), &written, nullptr);
      CloseHandle(inWrite);
    });
  }
  if (WaitForSingleObject(s.process, o.timeoutMs) != WAIT_OBJECT_0) {
    r.timedOut = true;
    TerminateProcess(s.process, 0xDEAD);
    // Bounded as well: under Wine a process terminated in its start-up has
    // been seen to linger for minutes. It is reported and left to the
    // caller, which fails on timedOut.
    if (WaitForSingleObject(s.process, kTerminatedWaitMs) != WAIT_OBJECT_0) {
      std::fprintf(stderr, "process %lu had not ended %lu s after it was terminated: %ls\n",
                   static_cast<unsigned long>(s.pid), static_cast<unsigned long>(kTerminatedWaitMs / 1000),
                   o.commandLine.c_str());
    }
  }
  DWORD code = 0;
  GetExitCodeProcess(s.process, &code);
  r.exitCode = code;
  CloseHandle(s.process);
  if (o.handles == StdHandles::kPipes) {
    inThread.join();
    // Grandchildren may still hold the write ends; they end with them.
    outThread.join();
    errThread.join();
    CloseHandle(outRead);
    CloseHandle(errRead);
  }
  return r;
}

}  // namespace

Started startProcess(const RunOptions& o, HANDLE in, HANDLE out, HANDLE err) {
  for (int retry = 1;; ++retry) {
    Started s = startOnce(o, in, out, err);
    if (s.process != nullptr || s.error != kWineStartFailure || retry > kWineStartRetries) return s;
    noteRetry(o.commandLine, "Wine failed to create the process (error 1359)", retry);
    Sleep(kWineRetryPauseMs);
  }
}

RunResult runProcess(const RunOptions& o) {
  for (int retry = 1;; ++retry) {
    RunResult r = runOnce(o);
    if (!r.started || r.err.find(kWineClientError) == std::string::npos || retry > kWineStartRetries) return r;
    noteRetry(o.commandLine, "the process lost its connection to Wine's server", retry);
    Sleep(kWineRetryPauseMs);
  }
}

std::wstring quoteArgument(const std::wstring& arg) {
  // An empty argument is quoted as well, or it would vanish from the command line.
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring q = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are special only before a quote. One backslash and a quote become three
    // backslashes and the quote, while the one inside C:\my dir stays single.
    q.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    q.push_back(c);
  }
  // Trailing backslashes are doubled so that the last one does not escape the closing quote.
  q.append(2 * backslashes, L'\\');
  q.push_back(L'"');
  return q;
}

std::wstring commandLineOf(const std::wstring& program, const std::vector<std::wstring>& args) {
  std::wstring line = quoteArgument(program);
  for (const auto& a : args) line += L" " + quoteArgument(a);
  return line;
}

// Gives the form in which the C runtime writes text on Windows: "a\n" becomes "a\r\n".
std::string textMode(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out.push_back('\r');
    out.push_back(c);
  }
  return out;
}

// Every '\r' is dropped, so "a\r\n\r\nb" gives "a", an empty line and "b". A final newline adds no
// empty line.
std::vector<std::string> outputLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : text) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else if (c != '\r') {
      line.push_back(c);
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

int endProcessesBelow(const std::wstring& dir) {
  const std::wstring prefix = dir + L"\\";
  int ended = 0;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  PROCESSENTRY32W entry;
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    HANDLE process =
        OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE | SYNCHRONIZE, FALSE, entry.th32ProcessID);
    if (process == nullptr) continue;
    wchar_t image[MAX_PATH * 4];
    DWORD length = MAX_PATH * 4;
    if (QueryFullProcessImageNameW(process, 0, image, &length) && length > prefix.size() &&
        _wcsnicmp(image, prefix.c_str(), prefix.size()) == 0) {
      TerminateProcess(process, 0xDEAD);
      // Bounded: a process that doesn't end is reported and left, and the
      // caller's removal of its folder then fails saying so.
      if (WaitForSingleObject(process, kEndWaitMs) != WAIT_OBJECT_0) {
        std::fprintf(stderr, "process %lu below %ls had not ended %lu s after it was terminated\n",
                     static_cast<unsigned long>(entry.th32ProcessID), dir.c_str(),
                     static_cast<unsigned long>(kEndWaitMs / 1000));
      }
      ++ended;
    }
    CloseHandle(process);
  }
  CloseHandle(snapshot);
  return ended;
}

}  // namespace testsupport
