// The packer's commands. Each returns the process exit status: kExitOk, or
// kExitFailed after printing why (a refusal, or a problem found).
#pragma once

#include <string>
#include <vector>

#include "packer/cli.h"

namespace pack {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// The whole program: `args` are the arguments after the program's name.
int runOrmixOnefile(const std::vector<std::wstring>& args);

int runPack(const CommandLine& line);
int runList(const CommandLine& line);
int runVerify(const CommandLine& line);
int runExtract(const CommandLine& line);
int runIndex(const CommandLine& line);

// "ormix-onefile: error: <message>" and "ormix-onefile: warning: ..." on
// standard error.
void reportError(const std::string& message);
void reportWarning(const std::string& message);

}  // namespace pack
