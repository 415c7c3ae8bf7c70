// ormix-run: starts a program from the Windows side and reports its full
// 32-bit exit code, which a Linux shell would see cut to 8 bits.
//
//   ormix-run [--env NAME=VALUE]... [--unset NAME]... [--no-std-handles]
//             [--timeout MS] [--exit-file FILE] -- PROGRAM [ARG]...
//
// The program inherits this process's standard handles (unless
// --no-std-handles). The exit code is written as "0xXXXXXXXX" to FILE when
// given, and also on standard error as "ormix-run: exit code ..." with -v.
// The runner's own exit status is the program's, cut to 8 bits by the host.
// A start that Wine fails to create (error 1359) is tried again, at most
// twice, each retry noted on standard error (tests/support/process.cpp);
// any other failure to start ends the runner with 127.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/process.h"

int wmain(int argc, wchar_t** argv) {
  testsupport::RunOptions options;
  options.handles = testsupport::StdHandles::kConsole;
  options.timeoutMs = INFINITE;
  std::wstring exitFile;
  bool verbose = false;
  int i = 1;
  for (; i < argc; ++i) {
    const std::wstring a = argv[i];
    if (a == L"--") {
      ++i;
      break;
    } else if (a == L"--env" && i + 1 < argc) {
      const std::wstring kv = argv[++i];
      const size_t eq = kv.find(L'=');
      options.setEnv.push_back({kv.substr(0, eq), eq == std::wstring::npos ? L"" : kv.substr(eq + 1)});
    } else if (a == L"--unset" && i + 1 < argc) {
      options.unsetEnv.push_back(argv[++i]);
    } else if (a == L"--no-std-handles") {
      options.handles = testsupport::StdHandles::kNone;
    } else if (a == L"--timeout" && i + 1 < argc) {
      options.timeoutMs = static_cast<DWORD>(_wtoi(argv[++i]));
    } else if (a == L"--exit-file" && i + 1 < argc) {
      exitFile = argv[++i];
    } else if (a == L"-v") {
      verbose = true;
    } else {
      break;
    }
  }
  if (i >= argc) {
    std::fprintf(stderr, "usage: ormix-run [options] -- PROGRAM [ARG]...\n");
    return 64;
  }
  std::vector<std::wstring> args(argv + i + 1, argv + argc);
  options.commandLine = testsupport::commandLineOf(argv[i], args);
  testsupport::Started s = testsupport::startProcess(options, nullptr, nullptr, nullptr);
  if (s.process == nullptr) {
    std::fprintf(stderr, "ormix-run: cannot start %ls (error %lu)\n", argv[i], s.error);
    return 127;
  }
  if (WaitForSingleObject(s.process, options.timeoutMs) != WAIT_OBJECT_0) {
    TerminateProcess(s.process, 0xDEAD);
    WaitForSingleObject(s.process, INFINITE);
    std::fprintf(stderr, "ormix-run: timed out\n");
  }
  DWORD code = 0;
  GetExitCodeProcess(s.process, &code);
  char text[32];
  std::snprintf(text, sizeof text, "0x%08lX", code);
  if (!exitFile.empty()) {
    FILE* f = _wfopen(exitFile.c_str(), L"w");
    if (f) {
      std::fprintf(f, "%s\n", text);
      std::fclose(f);
    }
  }
  if (verbose) std::fprintf(stderr, "ormix-run: exit code %lu (%s)\n", code, text);
  return static_cast<int>(code);
}
