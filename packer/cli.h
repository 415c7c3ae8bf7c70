// The packer's command line: which command, its operands and options.
// Parsing only; every check that needs the file system happens in the
// commands themselves.
#pragma once

#include <string>
#include <vector>

#include "format/compress_options.h"
#include "packer/progress.h"
#include "packer/ship_options.h"

namespace pack {

enum class Command { kNone, kHelp, kVersion, kNotices, kPack, kList, kVerify, kExtract, kIndex };

struct CommandLine {
  Command command = Command::kNone;
  std::vector<std::wstring> operands;       // APP_DIR; LAUNCHER; LAUNCHER DIR; FOLDER or FILE
  std::wstring mainName;                    // --main
  std::vector<std::wstring> mainArguments;  // --main-arg, in order
  std::wstring output;                      // -o / --output
  std::wstring stub;                        // --stub (empty: the stub beside the packer for the main program's machine)
  bool specGiven = false;                   // --extraction-spec
  std::wstring spec;
  std::wstring icon;                            // --icon
  format::CompressOptions compress;             // --level --threads --window-log --group-size --solid
                                                // --frame-size --no-checksum --no-trailer
  ProgressMode progress = ProgressMode::kAuto;  // --quiet / --progress
  bool quiet = false;
  ShipOptions ship;  // version fields, --subsystem, --execution-level, --sign-command
  format::ReuseCheck reuseCheck = format::ReuseCheck::kContent;  // --reuse-check
  bool keepOldVersions = false;                                  // --keep-old-versions
};

// The defaults the packer compresses with (format/compress_options.h), with
// one worker thread per processor of this machine, up to a ceiling.
format::CompressOptions defaultCompressOptions();

// False with `error` set for an unknown command or option, a missing or
// surplus operand, or a value that is no number in range.
bool parseCommandLine(const std::vector<std::wstring>& args, CommandLine* line, std::string* error);

// The text of `ormix-onefile help`.
const char* usageText();

}  // namespace pack
