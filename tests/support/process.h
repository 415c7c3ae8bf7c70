// Running a Windows program the way a user or a script would, from the
// Windows side: a chosen command line, environment, current directory and
// standard handles, with its output captured and its full 32-bit exit code.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

enum class StdHandles {
  kPipes,    // stdin from `input`, stdout and stderr captured through pipes
  kNone,     // STARTF_USESTDHANDLES with null handles, nothing inherited
  kConsole,  // whatever this process has, inherited
};

struct RunOptions {
  std::wstring application;  // empty: taken from the command line
  std::wstring commandLine;
  std::vector<std::pair<std::wstring, std::wstring>> setEnv;  // over this process's environment
  std::vector<std::wstring> unsetEnv;
  std::wstring currentDirectory;  // empty: this process's
  StdHandles handles = StdHandles::kPipes;
  std::string input;
  DWORD timeoutMs = 120000;  // then the process is terminated and timedOut set
  DWORD creationFlags = 0;
};

struct RunResult {
  bool started = false;
  DWORD startError = 0;
  bool timedOut = false;
  std::uint32_t exitCode = 0;
  DWORD pid = 0;
  std::string out;  // bytes as written (msvcrt text mode turns "\n" into "\r\n")
  std::string err;
};

RunResult runProcess(const RunOptions& options);

// Starts without waiting; the caller waits on / closes `process`. Output
// goes to the given handles (may be null).
struct Started {
  HANDLE process = nullptr;
  DWORD pid = 0;
  DWORD error = 0;
};
Started startProcess(const RunOptions& options, HANDLE in, HANDLE out, HANDLE err);

// A command line of `program` and `args`, each quoted for CommandLineToArgvW.
std::wstring quoteArgument(const std::wstring& arg);
std::wstring commandLineOf(const std::wstring& program, const std::vector<std::wstring>& args);

// "\n" as msvcrt's text-mode streams write it to a pipe or file.
std::string textMode(const std::string& text);

// The lines of a program's output, without the CR of text mode (a last
// line without its line feed included).
std::vector<std::string> outputLines(const std::string& text);

// Terminates every process whose image lies below `dir` and waits for it,
// kEndWaitMs at most each; returns how many there were. A launcher killed
// while it creates its child can leave that child behind, never started and
// never ending.
constexpr unsigned long kEndWaitMs = 30000;
int endProcessesBelow(const std::wstring& dir);

}  // namespace testsupport
