// Command-line parsing (see cli.h).
#include "packer/cli.h"

#include "format/argument_quoting.h"
#include "packer/main_command.h"
#include "packer/option_table.h"
#include "packer/system_facts.h"
#include "packer/text_forms.h"

namespace pack {

namespace {
Command commandNamed(const std::wstring& name) {
  if (name == L"pack") return Command::kPack;
  if (name == L"list") return Command::kList;
  if (name == L"verify") return Command::kVerify;
  if (name == L"extract") return Command::kExtract;
  if (name == L"index") return Command::kIndex;
  if (name == L"help" || name == L"--help" || name == L"-h" || name == L"/?") return Command::kHelp;
  if (name == L"--version" || name == L"version") return Command::kVersion;
  if (name == L"--notices" || name == L"notices") return Command::kNotices;
  return Command::kNone;
}

std::size_t operandsOf(Command c) {
  switch (c) {
    case Command::kPack:
    case Command::kList:
    case Command::kVerify:
    case Command::kIndex: return 1;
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
    case Command::kIndex: return "index";
    default: return "";
  }
}
}  // namespace

format::CompressOptions defaultCompressOptions() {
  format::CompressOptions o;
  o.threads = format::defaultThreads(processorCount());
  return o;
}

namespace {
// `pack --help` asks for the usage wherever it stands among the options,
// whatever else the line holds.
bool helpAsked(const std::vector<std::wstring>& args) {
  for (std::size_t i = 1; i < args.size() && args[i] != L"--"; ++i) {
    const OptionSpec* o = findOption(args[i]);
    if (o != nullptr && o->use == OptionUse::kHelp) return true;
  }
  return false;
}

// The option at args[*at], looked up in the option table (option_table.h),
// with its value (given as --name=value or as the next argument, which
// moves *at on) checked and stored. False with `error` set when the command
// takes no such option or the value is missing, surplus or refused.
bool readOption(const std::vector<std::wstring>& args, std::size_t* at, OptionState& state, std::string* error) {
  const Command command = state.line->command;
  const bool packing = command == Command::kPack;
  const bool longWork = command != Command::kList && command != Command::kIndex;
  const std::wstring& a = args[*at];
  std::wstring name = a, value;
  bool inlineValue = false;
  const std::size_t eq = a.find(L'=');
  if (a.rfind(L"--", 0) == 0 && eq != std::wstring::npos) {
    name = a.substr(0, eq);
    value = a.substr(eq + 1);
    inlineValue = true;
  }
  const std::string shown = printable(name);
  auto refuse = [&](const std::string& why) {
    *error = "the option " + shown + " " + why;
    return false;
  };
  const OptionSpec* o = findOption(name);
  if (o != nullptr && o->use == OptionUse::kLongWork && !longWork) {
    return refuse(std::string("is not an option of ") + commandName(command));
  }
  if (o == nullptr || (o->use == OptionUse::kPack && !packing)) {
    *error = "unknown option " + shown + (packing ? "" : std::string(" for ") + commandName(command));
    return false;
  }
  if (o->placeholder == nullptr) {
    if (inlineValue) return refuse("takes no value");
  } else if (!inlineValue) {
    // Options that take a value take the next argument unless given as --name=value.
    if (*at + 1 >= args.size()) return refuse("needs a value");
    value = args[++*at];
  }
  std::string why;
  if (!o->set(name, value, state, &why)) return refuse(why);
  return true;
}

// The archive's layout from --group-size, --solid and --frame-size. Record
// tables stand only at record boundaries; --frame-size cuts frames
// anywhere, so it writes the solid layout.
bool settleLayout(const OptionState& state, CommandLine* line, std::string* error) {
  if (state.groupGiven && (state.solidGiven || state.frameGiven)) {
    *error = std::string("the option --group-size can't be combined with ") +
             (state.solidGiven ? "--solid" : "--frame-size, which cuts frames anywhere and writes the solid layout");
    return false;
  }
  if (state.solidGiven || state.frameGiven) line->compress.groupBytes = 0;
  return true;
}

// What the command needs once every option is read: its operands, and for
// pack --main, -o and leading arguments that leave room on the child's
// command line.
bool checkComplete(const CommandLine& line, std::string* error) {
  const std::size_t want = operandsOf(line.command);
  if (line.operands.size() != want) {
    *error = std::string(commandName(line.command)) + " takes " +
             (line.command == Command::kExtract ? "two operands (LAUNCHER DIR)"
              : line.command == Command::kPack  ? "one operand (APP_DIR)"
              : line.command == Command::kIndex ? "one operand (an extraction folder or its index file)"
                                                : "one operand (LAUNCHER)") +
             ", not " + std::to_string(line.operands.size());
    return false;
  }
  if (line.command != Command::kPack) return true;
  if (line.mainName.empty()) {
    *error = "pack needs --main NAME: the program the launcher starts";
    return false;
  }
  if (line.output.empty()) {
    *error = "pack needs -o FILE: the launcher to write";
    return false;
  }
  // The child's command line holds the launcher's path (a unit at the
  // least) before the leading arguments.
  const std::size_t leadingUnits = leadingArgumentUnits(line.mainArguments);
  if (leadingUnits >= format::kMaxCommandLineUnits) {
    *error = "the --main-arg values take " + std::to_string(leadingUnits) +
             " characters of the child's command line, which holds at most " +
             std::to_string(format::kMaxCommandLineUnits) + " with the launcher's path";
    return false;
  }
  return true;
}
}  // namespace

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
  if (line->command == Command::kHelp || line->command == Command::kVersion || line->command == Command::kNotices) {
    return true;
  }
  if (helpAsked(args)) {
    line->command = Command::kHelp;
    return true;
  }
  OptionState state;
  state.line = line;
  bool optionsEnded = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::wstring& a = args[i];
    if (optionsEnded || a.size() < 2 || a[0] != L'-') {
      line->operands.push_back(a);
    } else if (a == L"--") {
      optionsEnded = true;
    } else if (!readOption(args, &i, state, error)) {
      return false;
    }
  }
  return settleLayout(state, line, error) && checkComplete(*line, error);
}

const char* usageText() {
  static const std::string text =
      "usage:\n"
      "  ormix-onefile pack APP_DIR --main NAME -o OUTPUT.exe [options]\n"
      "  ormix-onefile list LAUNCHER.exe\n"
      "  ormix-onefile verify LAUNCHER.exe [--quiet | --progress]\n"
      "  ormix-onefile extract LAUNCHER.exe DIR [--quiet | --progress]\n"
      "  ormix-onefile index FOLDER | FOLDER/.ormix-index\n"
      "  ormix-onefile --version | --notices\n"
      "  ormix-onefile COMMAND --help\n"
      "\n"
      "@FILE anywhere in the arguments reads more from FILE: any number on a line,\n"
      "'...' or \"...\" around spaces, # to the end of the line a comment.\n"
      "\n"
      "pack puts every file below APP_DIR into a copy of the launcher stub; the\n"
      "launcher unpacks them and runs NAME (a path relative to APP_DIR).\n" +
      optionsHelp() +
      "\n"
      "list prints every file's size, CRC-32 and name; verify decodes everything\n"
      "and checks every checksum; extract writes the files below DIR; index prints\n"
      "the index a launcher keeps in its extraction folder.\n"
      "--notices prints the licences of the code every launcher carries, to ship\n"
      "with the application.\n"
      "Exit status: 0 done, 1 refused or a problem found, 2 wrong usage.\n";
  return text.c_str();
}

}  // namespace pack
