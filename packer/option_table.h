// The packer's options, in one table: each option's names, its value's
// placeholder, its lines of --help, the commands that take it and the
// procedure that checks and stores its value. Parsing (cli.cpp) and the
// usage text both read the table, so an option can't be parsed without
// being shown, or shown without being parsed. The README's table of pack's
// options lists the same options (a test compares them).
#pragma once

#include <string>

#include "packer/cli.h"

namespace pack {

// What parsing keeps beside the command line while it reads the options.
struct OptionState {
  CommandLine* line = nullptr;
  bool groupGiven = false;  // --group-size
  bool solidGiven = false;  // --solid
  bool frameGiven = false;  // --frame-size
};

enum class OptionUse {
  kPack,      // pack only
  kLongWork,  // pack, verify and extract: the commands that may take long
  kHelp,      // any command; found before every other option (parseCommandLine)
};

struct OptionSpec {
  const wchar_t* shortName;  // "-o"; nullptr when there is none
  const wchar_t* name;       // "--output"
  const char* placeholder;   // "FILE"; nullptr: the option takes no value
  // Its lines in --help, "\n" between them; nullptr: shown together with
  // the next option, under that one's lines.
  const char* help;
  OptionUse use;
  // Checks and stores `value` (empty for an option without one). False
  // with `why` set to the end of a sentence that begins "the option --x ".
  bool (*set)(const std::wstring& name, const std::wstring& value, OptionState& state, std::string* why);
};

// The option named `name` (its short or long name); nullptr for none.
const OptionSpec* findOption(const std::wstring& name);

// The options' part of the usage text, in the table's order: each option's
// names and placeholder, then its help from column kHelpColumn on (on the
// next line when the names reach that far).
std::string optionsHelp();
constexpr std::size_t kHelpColumn = 27;
// Names that share their help are wrapped to lines of at most this many characters.
constexpr std::size_t kHelpLineWidth = 80;

}  // namespace pack
