// ormix-measure: runs the benchmark's scenarios from the Windows side, round
// after round, and records for every run its wall time, peak working set and
// exit code.
//
//   ormix-measure --plan PLAN --rounds N --out RAW
//
// PLAN holds one scenario per line, fields separated by '|':
//   name|prep|program|arg|arg...
// where prep is "-" (nothing), "remove=DIR" (delete the tree DIR first),
// "change=FILE" (invert one byte in the middle of FILE first, so that its
// CRC-32 no longer matches while its size stays) or "run=PROGRAM" (run it
// first and wait for it; it must exit with 0). Every round runs every
// scenario once, in plan order, so that a slow spell of the machine hits
// the launcher and its limits alike.
//
// RAW gets one tab-separated line per run:
//   round  name  seconds  peak_working_set_bytes  exit_code  output
// where output is the first line the program wrote to standard output (the
// limit programs print their phase times there).
//
// The time runs from CreateProcessW to the moment the process has ended.
// The peak working set is polled while the process runs: under Wine the
// counters of a process that has ended can no longer be read, and
// PeakWorkingSetSize only ever grows, so the last reading is the peak up to
// a few milliseconds before the end.
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/fixtures.h"
#include "tests/support/process.h"

namespace {

constexpr DWORD kPollMs = 2;          // working-set polling interval
constexpr DWORD kOutputBytes = 4096;  // how much of a program's output is kept

struct Scenario {
  std::wstring name;
  std::wstring prep;
  std::wstring program;
  std::vector<std::wstring> args;
};

std::vector<std::wstring> split(const std::wstring& line, wchar_t sep) {
  std::vector<std::wstring> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = line.find(sep, start);
    parts.push_back(line.substr(start, at == std::wstring::npos ? std::wstring::npos : at - start));
    if (at == std::wstring::npos) return parts;
    start = at + 1;
  }
}

bool readPlan(const std::wstring& path, std::vector<Scenario>* plan) {
  bool ok = false;
  const std::string text = testsupport::readFile(path, &ok);
  if (!ok) return false;
  for (const std::wstring& raw : split(testsupport::widen(text), L'\n')) {
    std::wstring line = raw;
    while (!line.empty() && (line.back() == L'\r' || line.back() == L' ')) line.pop_back();
    if (line.empty() || line[0] == L'#') continue;
    std::vector<std::wstring> f = split(line, L'|');
    if (f.size() < 3) return false;
    plan->push_back({f[0], f[1], f[2], std::vector<std::wstring>(f.begin() + 3, f.end())});
  }
  return !plan->empty();
}

bool invertMiddleByte(const std::wstring& path) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size;
  bool ok = GetFileSizeEx(f, &size) && size.QuadPart > 0;
  LARGE_INTEGER at;
  at.QuadPart = size.QuadPart / 2;
  unsigned char b = 0;
  DWORD n = 0;
  ok = ok && SetFilePointerEx(f, at, nullptr, FILE_BEGIN) && ReadFile(f, &b, 1, &n, nullptr) && n == 1;
  b ^= 0xFF;
  ok = ok && SetFilePointerEx(f, at, nullptr, FILE_BEGIN) && WriteFile(f, &b, 1, &n, nullptr) && n == 1;
  CloseHandle(f);
  return ok;
}

bool prepare(const std::wstring& prep) {
  if (prep == L"-") return true;
  if (prep.rfind(L"remove=", 0) == 0) {
    testsupport::removeTree(prep.substr(7));
    return GetFileAttributesW(prep.substr(7).c_str()) == INVALID_FILE_ATTRIBUTES;
  }
  if (prep.rfind(L"change=", 0) == 0) return invertMiddleByte(prep.substr(7));
  if (prep.rfind(L"run=", 0) == 0) {
    // A program that sets the scene, untimed (an older build's launcher
    // that brings its own tree back before an update starts over it).
    testsupport::RunOptions options;
    options.commandLine = testsupport::commandLineOf(prep.substr(4), {});
    options.handles = testsupport::StdHandles::kPipes;
    const testsupport::Started started = testsupport::startProcess(options, nullptr, nullptr, nullptr);
    if (started.process == nullptr) return false;
    WaitForSingleObject(started.process, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(started.process, &code);
    CloseHandle(started.process);
    return code == 0;
  }
  return false;
}

struct Run {
  double seconds = 0;
  std::uint64_t peakWorkingSet = 0;
  DWORD exitCode = 0;
  std::string output;
};

// Starts the scenario with its standard output going to a scratch file and
// waits for it, polling its memory counters.
bool runOnce(const Scenario& s, const std::wstring& outputFile, Run* run) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE out = CreateFileW(outputFile.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           &inherit, CREATE_ALWAYS, 0, nullptr);
  if (out == INVALID_HANDLE_VALUE) return false;
  testsupport::RunOptions options;
  options.commandLine = testsupport::commandLineOf(s.program, s.args);
  options.handles = testsupport::StdHandles::kPipes;

  LARGE_INTEGER frequency, start, end;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&start);
  const testsupport::Started started = testsupport::startProcess(options, nullptr, out, GetStdHandle(STD_ERROR_HANDLE));
  if (started.process == nullptr) {
    std::fprintf(stderr, "ormix-measure: cannot start %ls (error %lu)\n", s.program.c_str(), started.error);
    CloseHandle(out);
    return false;
  }
  PROCESS_MEMORY_COUNTERS counters;
  while (WaitForSingleObject(started.process, kPollMs) == WAIT_TIMEOUT) {
    counters.cb = sizeof counters;
    if (GetProcessMemoryInfo(started.process, &counters, sizeof counters) &&
        counters.PeakWorkingSetSize > run->peakWorkingSet) {
      run->peakWorkingSet = counters.PeakWorkingSetSize;
    }
  }
  QueryPerformanceCounter(&end);
  run->seconds = static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
  GetExitCodeProcess(started.process, &run->exitCode);
  CloseHandle(started.process);

  char text[kOutputBytes];
  DWORD got = 0;
  SetFilePointer(out, 0, nullptr, FILE_BEGIN);
  if (ReadFile(out, text, kOutputBytes - 1, &got, nullptr)) {
    std::string first(text, got);
    first = first.substr(0, first.find_first_of("\r\n"));
    run->output = first;
  }
  CloseHandle(out);
  return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::wstring planPath, rawPath;
  int rounds = 5;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::wstring a = argv[i];
    if (a == L"--plan") planPath = argv[i + 1];
    else if (a == L"--rounds") rounds = _wtoi(argv[i + 1]);
    else if (a == L"--out") rawPath = argv[i + 1];
  }
  std::vector<Scenario> plan;
  if (planPath.empty() || rawPath.empty() || rounds < 1 || !readPlan(planPath, &plan)) {
    std::fprintf(stderr, "usage: ormix-measure --plan PLAN --rounds N --out RAW\n");
    return 64;
  }
  FILE* raw = _wfopen(rawPath.c_str(), L"wb");
  if (raw == nullptr) {
    std::fprintf(stderr, "ormix-measure: cannot write %ls\n", rawPath.c_str());
    return 1;
  }
  const std::wstring outputFile = rawPath + L".out.tmp";
  int failures = 0;
  for (int round = 1; round <= rounds; ++round) {
    for (const Scenario& s : plan) {
      if (!prepare(s.prep)) {
        std::fprintf(stderr, "ormix-measure: %ls: cannot prepare (%ls)\n", s.name.c_str(), s.prep.c_str());
        return 1;
      }
      Run run;
      if (!runOnce(s, outputFile, &run)) return 1;
      if (run.exitCode != 0) ++failures;
      std::fprintf(raw, "%d\t%ls\t%.4f\t%llu\t%lu\t%s\n", round, s.name.c_str(), run.seconds,
                   static_cast<unsigned long long>(run.peakWorkingSet), run.exitCode, run.output.c_str());
      std::fflush(raw);
      std::fprintf(stderr, "  round %d  %-16ls %7.3f s  peak %6.1f MiB  exit %lu\n", round, s.name.c_str(), run.seconds,
                   static_cast<double>(run.peakWorkingSet) / 1048576.0, run.exitCode);
    }
  }
  std::fclose(raw);
  DeleteFileW(outputFile.c_str());
  return failures == 0 ? 0 : 2;
}
