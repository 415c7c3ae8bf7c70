// ormix-onefile: packs an application folder into a self-extracting
// launcher, and lists, verifies or extracts what a launcher carries. The
// system's entry point (windows/entry.cpp, posix/entry.cpp) hands over the
// arguments.
#include <new>
#include <string>
#include <vector>

#include "packer/cli.h"
#include "packer/commands.h"
#include "packer/console_text.h"
#include "packer/notices.h"
#include "packer/progress.h"
#include "packer/response_file.h"

namespace pack {

void reportError(const std::string& message) { writeErr("ormix-onefile: error: " + message + "\n"); }
void reportWarning(const std::string& message) { writeErr("ormix-onefile: warning: " + message + "\n"); }

namespace {
// The build passes the project's version (cmake/OrmixVersion.cmake).
constexpr const char* kVersion = "ormix-onefile " ORMIX_ONEFILE_VERSION;

int runCommand(const std::vector<std::wstring>& given) {
  CommandLine line;
  std::string error;
  std::vector<std::wstring> args;
  const ResponseFiles expansion = expandResponseFiles(given, &args, &error);
  if (expansion != ResponseFiles::kExpanded) {
    reportError(error);
    return expansion == ResponseFiles::kUnreadable ? kExitFailed : kExitUsage;
  }
  if (!parseCommandLine(args, &line, &error)) {
    reportError(error);
    writeErr("run 'ormix-onefile help' for the usage\n");
    return kExitUsage;
  }
  setProgressMode(line.progress);
  switch (line.command) {
    case Command::kHelp: writeOut(usageText()); return kExitOk;
    case Command::kVersion: writeOut(std::string(kVersion) + "\n"); return kExitOk;
    case Command::kNotices: writeOut(kNoticesText); return kExitOk;
    case Command::kPack: return runPack(line);
    case Command::kList: return runList(line);
    case Command::kVerify: return runVerify(line);
    case Command::kExtract: return runExtract(line);
    case Command::kIndex: return runIndex(line);
    case Command::kNone: break;
  }
  return kExitUsage;
}
}  // namespace

int runOrmixOnefile(const std::vector<std::wstring>& args) {
  // The library's containers report exhausted memory by throwing; this is
  // the one place that turns it into a message.
  try {
    return runCommand(args);
  } catch (const std::bad_alloc&) {
    reportError("out of memory");
    return kExitFailed;
  }
}

}  // namespace pack
