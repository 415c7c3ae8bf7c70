// Command-line parsing (see cli.h).
#include "packer/cli.h"

#include "format/attached_format.h"
#include "packer/system_facts.h"
#include "packer/text_forms.h"

namespace pack {

namespace {
bool parseNumber(const std::wstring& text, std::uint64_t* value) {
  if (text.empty()) return false;
  std::uint64_t v = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') return false;
    if (v > (UINT64_MAX - (c - L'0')) / 10) return false;
    v = v * 10 + (c - L'0');
  }
  *value = v;
  return true;
}

bool parseInt(const std::wstring& text, int* value) {
  std::uint64_t v = 0;
  if (text.size() > 1 && text[0] == L'-') {
    if (!parseNumber(text.substr(1), &v) || v > 1000000) return false;
    *value = -static_cast<int>(v);
    return true;
  }
  if (!parseNumber(text, &v) || v > 1000000) return false;
  *value = static_cast<int>(v);
  return true;
}

// A byte count with an optional K, M or G (binary units).
bool parseBytes(const std::wstring& text, std::uint64_t* value) {
  if (text.empty()) return false;
  std::uint64_t unit = 1;
  std::wstring digits = text;
  switch (text.back()) {
    case L'k': case L'K': unit = 1ull << 10; break;
    case L'm': case L'M': unit = 1ull << 20; break;
    case L'g': case L'G': unit = 1ull << 30; break;
    default: break;
  }
  if (unit != 1) digits.pop_back();
  std::uint64_t v = 0;
  if (!parseNumber(digits, &v) || v > UINT64_MAX / unit) return false;
  *value = v * unit;
  return true;
}

Command commandNamed(const std::wstring& name) {
  if (name == L"pack") return Command::kPack;
  if (name == L"list") return Command::kList;
  if (name == L"verify") return Command::kVerify;
  if (name == L"extract") return Command::kExtract;
  if (name == L"help" || name == L"--help" || name == L"-h" || name == L"/?") return Command::kHelp;
  if (name == L"--version" || name == L"version") return Command::kVersion;
  if (name == L"--notices" || name == L"notices") return Command::kNotices;
  return Command::kNone;
}

std::size_t operandsOf(Command c) {
  switch (c) {
    case Command::kPack: case Command::kList: case Command::kVerify: return 1;
    case Command::kExtract: return 2;
    default: return 0;
  }
}

const char* commandName(Command c) {
  switch (c) {
    case Command::kPack: return "pack";
    case Command::kList: return "list";
    case Command::kVerify: return "verify";
    case Command::kExtract: return "extract";
    default: return "";
  }
}
}  // namespace

format::CompressOptions defaultCompressOptions() {
  format::CompressOptions o;
  o.threads = format::defaultThreads(processorCount());
  return o;
}

bool parseCommandLine(const std::vector<std::wstring>& args, CommandLine* line, std::string* error) {
  *line = CommandLine();
  line->compress = defaultCompressOptions();
  if (args.empty()) {
    *error = "no command given";
    return false;
  }
  line->command = commandNamed(args[0]);
  if (line->command == Command::kNone) {
    *error = "unknown command '" + utf8(args[0]) + "'";
    return false;
  }
  if (line->command == Command::kHelp || line->command == Command::kVersion ||
      line->command == Command::kNotices) {
    return true;
  }
  // `pack --help` asks for the usage wherever it stands among the options,
  // whatever else the line holds.
  for (std::size_t i = 1; i < args.size() && args[i] != L"--"; ++i) {
    if (args[i] == L"--help" || args[i] == L"-h") {
      line->command = Command::kHelp;
      return true;
    }
  }
  const bool packing = line->command == Command::kPack;
  const bool longWork = line->command != Command::kList;

  bool optionsEnded = false;
  bool groupGiven = false, solidGiven = false, frameGiven = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::wstring& a = args[i];
    if (optionsEnded || a.size() < 2 || a[0] != L'-') {
      line->operands.push_back(a);
      continue;
    }
    if (a == L"--") {
      optionsEnded = true;
      continue;
    }
    std::wstring name = a, value;
    bool inlineValue = false;
    const std::size_t eq = a.find(L'=');
    if (a.rfind(L"--", 0) == 0 && eq != std::wstring::npos) {
      name = a.substr(0, eq);
      value = a.substr(eq + 1);
      inlineValue = true;
    }
    const std::string shown = utf8(name);
    // Options that take a value take the next argument unless given as --name=value.
    auto takeValue = [&]() {
      if (inlineValue) return true;
      if (i + 1 >= args.size()) {
        *error = "the option " + shown + " needs a value";
        return false;
      }
      value = args[++i];
      return true;
    };
    auto refuse = [&](const std::string& why) {
      *error = "the option " + shown + " " + why;
      return false;
    };
    auto noValue = [&]() { return !inlineValue || refuse("takes no value"); };
    auto takeByteCount = [&](std::uint64_t* count) {
      if (!takeValue()) return false;
      if (parseBytes(value, count) && *count != 0) return true;
      return refuse("takes a byte count above 0, with an optional K, M or G, not '" + utf8(value) + "'");
    };

    if (name == L"--quiet" || name == L"-q") {
      if (!longWork && !packing) return refuse("is not an option of list");
      if (!noValue()) return false;
      line->quiet = true;
      line->progress = ProgressMode::kOff;
    } else if (name == L"--progress") {
      if (!longWork) return refuse("is not an option of list");
      if (!noValue()) return false;
      line->progress = ProgressMode::kOn;
    } else if (!packing) {
      *error = "unknown option " + shown + " for " + commandName(line->command);
      return false;
    } else if (name == L"--main") {
      if (!takeValue()) return false;
      line->mainName = value;
    } else if (name == L"-o" || name == L"--output") {
      if (!takeValue()) return false;
      line->output = value;
    } else if (name == L"--stub") {
      if (!takeValue()) return false;
      line->stub = value;
    } else if (name == L"--extraction-spec") {
      if (!takeValue()) return false;
      line->specGiven = true;
      line->spec = value;
    } else if (name == L"--icon") {
      if (!takeValue()) return false;
      line->icon = value;
    } else if (name == L"--level") {
      if (!takeValue()) return false;
      if (!parseInt(value, &line->compress.level) || !format::levelInRange(line->compress.level)) {
        return refuse("takes a level from " + std::to_string(format::kMinLevel) + " to " +
                      std::to_string(format::kMaxLevel) + ", not '" + utf8(value) + "'");
      }
    } else if (name == L"--threads") {
      if (!takeValue()) return false;
      if (!parseInt(value, &line->compress.threads) || !format::threadsInRange(line->compress.threads)) {
        return refuse("takes a count from 0 (no worker threads) to " + std::to_string(format::kMaxThreads) +
                      ", not '" + utf8(value) + "'");
      }
    } else if (name == L"--window-log") {
      if (!takeValue()) return false;
      if (!parseInt(value, &line->compress.windowLog) ||
          !format::windowLogInRange(line->compress.windowLog)) {
        return refuse("takes a value from " + std::to_string(format::kMinWindowLog) + " to " +
                      std::to_string(format::kMaxWindowLog) + " (" + format::kWindowCeilingReason +
                      "), not '" + utf8(value) + "'");
      }
    } else if (name == L"--group-size") {
      if (!takeByteCount(&line->compress.groupBytes)) return false;
      groupGiven = true;
    } else if (name == L"--solid") {
      if (!noValue()) return false;
      solidGiven = true;
    } else if (name == L"--frame-size") {
      if (!takeByteCount(&line->compress.frameBytes)) return false;
      frameGiven = true;
    } else if (name == L"--no-checksum") {
      if (!noValue()) return false;
      line->compress.checksum = false;
    } else if (isShipOption(name)) {
      std::string why;
      if (!takeValue()) return false;
      if (!setShipOption(name, value, &line->ship, &why)) return refuse(why);
    } else if (name == L"--no-error-dialog") {
      if (!noValue()) return false;
      line->ship.errorDialog = false;
    } else if (name == L"--no-trailer") {
      if (!noValue()) return false;
      line->compress.trailer = false;
    } else {
      *error = "unknown option " + shown;
      return false;
    }
  }

  // Record tables stand only at record boundaries; --frame-size cuts frames
  // anywhere, so it writes the solid layout.
  if (groupGiven && (solidGiven || frameGiven)) {
    *error = std::string("the option --group-size can't be combined with ") +
             (solidGiven ? "--solid" : "--frame-size, which cuts frames anywhere and writes the solid layout");
    return false;
  }
  if (solidGiven || frameGiven) line->compress.groupBytes = 0;

  const std::size_t want = operandsOf(line->command);
  if (line->operands.size() != want) {
    *error = std::string(commandName(line->command)) + " takes " +
             (line->command == Command::kExtract ? "two operands (LAUNCHER DIR)"
              : line->command == Command::kPack  ? "one operand (APP_DIR)"
                                                 : "one operand (LAUNCHER)") +
             ", not " + std::to_string(line->operands.size());
    return false;
  }
  if (packing && line->mainName.empty()) {
    *error = "pack needs --main NAME: the program the launcher starts";
    return false;
  }
  if (packing && line->output.empty()) {
    *error = "pack needs -o FILE: the launcher to write";
    return false;
  }
  return true;
}

const char* usageText() {
  return "usage:\n"
         "  ormix-onefile pack APP_DIR --main NAME -o OUTPUT.exe [options]\n"
         "  ormix-onefile list LAUNCHER.exe\n"
         "  ormix-onefile verify LAUNCHER.exe [--quiet | --progress]\n"
         "  ormix-onefile extract LAUNCHER.exe DIR [--quiet | --progress]\n"
         "  ormix-onefile --version | --notices\n"
         "  ormix-onefile COMMAND --help\n"
         "\n"
         "@FILE anywhere in the arguments reads more from FILE: any number on a line,\n"
         "'...' or \"...\" around spaces, # to the end of the line a comment.\n"
         "\n"
         "pack puts every file below APP_DIR into a copy of the launcher stub; the\n"
         "launcher unpacks them and runs NAME (a path relative to APP_DIR).\n"
         "  --main NAME              the program to start, relative to APP_DIR (or a\n"
         "                           path to it from the current folder)\n"
         "  -o, --output FILE        the launcher to write\n"
         "  --stub FILE              the stub (default: ormix-launcher.exe beside this program)\n"
         "  --extraction-spec TEXT   where the launcher unpacks, e.g. \"{CACHE_DIR}\\MyApp\\1.0\";\n"
         "                           keys: TEMP PROGRAM PROGRAM_BASE PROGRAM_DIR PID HOME\n"
         "                           CACHE_DIR TIME (default: {CACHE_DIR}\\NAME, NAME\n"
         "                           the output's file name without .exe)\n"
         "  --icon FILE.ico          the launcher's icon (every size in the file; default:\n"
         "                           the main program's icon group, else the stub's)\n"
         "  --level N                zstd level 1..22 (default 19)\n"
         "  --threads N              compression worker threads, 0 for none\n"
         "                           (default: one per processor, at most 8)\n"
         "  --window-log N           zstd window of 2^N bytes, 10..27 (default 27: the\n"
         "                           best packing; the launcher needs 2^N bytes to decode)\n"
         "  --group-size BYTES       a zstd frame with a table of its files for every\n"
         "                           group of about BYTES of files (K, M, G allowed;\n"
         "                           default 512M): a start steps over the frames whose\n"
         "                           files are all in place, without decoding them\n"
         "  --solid                  no groups and no tables: one frame\n"
         "  --frame-size BYTES       solid, with a new zstd frame every BYTES of archive\n"
         "  --no-checksum            leave out zstd's content checksum of every frame\n"
         "  --no-trailer             leave out the 14-byte trailer after the frames\n"
         "  --file-version A.B.C.D   the launcher's file version (default: the main\n"
         "                           program's version information, when it has one)\n"
         "  --product-version TEXT   product version text, e.g. 2.1.0-beta (numbers first)\n"
         "  --product-name TEXT, --company-name TEXT, --file-description TEXT,\n"
         "  --copyright TEXT, --original-filename TEXT\n"
         "                           single fields of the version information\n"
         "  --subsystem windows|console\n"
         "                           console: cmd waits and gets the exit code; windows:\n"
         "                           no console (default: the main program's own)\n"
         "  --execution-level asInvoker|highestAvailable|requireAdministrator\n"
         "                           the manifest's requested level (default asInvoker);\n"
         "                           these names and the subsystem's match in any case\n"
         "  --sign-command 'CMD'     sign before the launcher takes its name; {in} is the\n"
         "                           launcher, {out} a signed copy for tools that write one\n"
         "  --progress-window auto|never\n"
         "                           auto (default): a windows-subsystem launcher shows a\n"
         "                           small window while a long first start writes files\n"
         "  --progress-delay MS      how long a start writes before it shows (default 700)\n"
         "  --splash FILE            a PNG or BMP shown in that window instead of the\n"
         "                           icon and the name\n"
         "  --no-error-dialog        a windows-subsystem launcher with no standard error\n"
         "                           shows no message box when it fails\n"
         "  -q, --quiet              no progress and no summary\n"
         "  --progress               progress even when standard error is no console\n"
         "\n"
         "list prints every file's size, CRC-32 and name; verify decodes everything\n"
         "and checks every checksum; extract writes the files below DIR.\n"
         "--notices prints the licences of the code every launcher carries, to ship\n"
         "with the application.\n"
         "Exit status: 0 done, 1 refused or a problem found, 2 wrong usage.\n";
}

}  // namespace pack
