// The option table and the usage lines drawn from it (see option_table.h).
#include "packer/option_table.h"

#include <cstdint>

#include "format/compress_options.h"
#include "format/launcher_settings.h"
#include "format/main_arguments.h"
#include "image/version_info.h"
#include "packer/ship_options.h"
#include "packer/text_forms.h"

namespace pack {

namespace {
// Accepts plain decimal digits and nothing else: a sign, a space or an empty text is refused. On
// false, *value keeps what it held.
bool parseNumber(const std::wstring& text, std::uint64_t* value) {
  if (text.empty()) return false;
  std::uint64_t v = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') return false;
    // Tests before multiplying, since unsigned arithmetic would wrap silently. With v at
    // 1844674407370955161, a next digit 5 gives exactly UINT64_MAX and passes; for 6 the bound
    // drops to 1844674407370955160 and the text is refused.
    if (v > (UINT64_MAX - (c - L'0')) / 10) return false;
    v = v * 10 + (c - L'0');
  }
  *value = v;
  return true;
}

// The cap of 1000000 on the magnitude keeps the cast to int, and the negation, from overflowing.
// The setters apply their own narrower ranges afterwards.
bool parseInt(const std::wstring& text, int* value) {
  std::uint64_t v = 0;
  // A lone "-" skips this branch and is refused by parseNumber below. "--5" is refused too,
  // because the rest after the first sign must be all digits.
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
    case L'k':
    case L'K': unit = 1ull << 10; break;
    case L'm':
    case L'M': unit = 1ull << 20; break;
    case L'g':
    case L'G': unit = 1ull << 30; break;
    default: break;
  }
  if (unit != 1) digits.pop_back();
  std::uint64_t v = 0;
  if (!parseNumber(digits, &v) || v > UINT64_MAX / unit) return false;
  *value = v * unit;
  return true;
}

// Zero is refused here, not in parseBytes, so "0" and "0K" have already put 0 in *count when false
// comes back.
bool takeByteCount(const std::wstring& value, std::uint64_t* count, std::string* why) {
  if (parseBytes(value, count) && *count != 0) return true;
  *why = "takes a byte count above 0, with an optional K, M or G, not '" + utf8(value) + "'";
  return false;
}

using Name = const std::wstring&;
using Value = const std::wstring&;

bool setMain(Name, Value v, OptionState& s, std::string*) {
  s.line->mainName = v;
  return true;
}
bool setMainArg(Name, Value v, OptionState& s, std::string* why) {
  if (v.size() > format::kMaxMainArgumentUnits) {
    *why = "takes at most " + std::to_string(format::kMaxMainArgumentUnits) + " characters, not " +
           std::to_string(v.size());
    return false;
  }
  s.line->mainArguments.push_back(v);
  return true;
}
bool setOutput(Name, Value v, OptionState& s, std::string*) {
  s.line->output = v;
  return true;
}
bool setStub(Name, Value v, OptionState& s, std::string*) {
  s.line->stub = v;
  return true;
}
bool setIcon(Name, Value v, OptionState& s, std::string*) {
  s.line->icon = v;
  return true;
}

// The flag is kept apart from the text so that an empty spec still counts as given. runPack falls
// back to defaultSpecFor when the flag is unset, whatever the text holds.
bool setSpec(Name, Value v, OptionState& s, std::string*) {
  s.line->specGiven = true;
  s.line->spec = v;
  return true;
}

bool setLevel(Name, Value v, OptionState& s, std::string* why) {
  // parseInt writes straight into the command line and the range is tested after that, so "23" is
  // already stored when it is refused. After a false the command line must not be used.
  if (parseInt(v, &s.line->compress.level) && format::levelInRange(s.line->compress.level)) return true;
  *why = "takes a level from " + std::to_string(format::kMinLevel) + " to " + std::to_string(format::kMaxLevel) +
         ", not '" + utf8(v) + "'";
  return false;
}

bool setThreads(Name, Value v, OptionState& s, std::string* why) {
  if (parseInt(v, &s.line->compress.threads) && format::threadsInRange(s.line->compress.threads)) return true;
  *why =
      "takes a count from 0 (no worker threads) to " + std::to_string(format::kMaxThreads) + ", not '" + utf8(v) + "'";
  return false;
}

bool setWindowLog(Name, Value v, OptionState& s, std::string* why) {
  if (parseInt(v, &s.line->compress.windowLog) && format::windowLogInRange(s.line->compress.windowLog)) {
    return true;
  }
  *why = "takes a value from " + std::to_string(format::kMinWindowLog) + " to " +
         std::to_string(format::kMaxWindowLog) + " (" + format::kWindowCeilingReason + "), not '" + utf8(v) + "'";
  return false;
}

// The flag records that the option was written, which groupBytes alone can't show: a user may ask
// for exactly the default size.
bool setGroupSize(Name, Value v, OptionState& s, std::string* why) {
  s.groupGiven = true;
  return takeByteCount(v, &s.line->compress.groupBytes, why);
}

// Changes no compression setting. The request exists just as a flag in OptionState, so it has to
// be turned into settings while that state is still at hand.
bool setSolid(Name, Value, OptionState& s, std::string*) {
  s.solidGiven = true;
  return true;
}

// Sets its own flag and leaves solidGiven alone, although the help calls this mode solid; code
// that reads the flags must look at both.
bool setFrameSize(Name, Value v, OptionState& s, std::string* why) {
  s.frameGiven = true;
  return takeByteCount(v, &s.line->compress.frameBytes, why);
}

bool setNoChecksum(Name, Value, OptionState& s, std::string*) {
  s.line->compress.checksum = false;
  return true;
}

bool setNoTrailer(Name, Value, OptionState& s, std::string*) {
  s.line->compress.trailer = false;
  return true;
}

// Version fields, subsystem, execution level, signing and the progress
// window: checked where the launcher's appearance is made (ship_options.h), each
// by its own procedure.
template <bool (*set)(const std::wstring&, ShipOptions*, std::string*)>
bool setShip(Name, Value v, OptionState& s, std::string* why) {
  return set(v, &s.line->ship, why);
}
bool setProductName(Name, Value v, OptionState& s, std::string* why) {
  return setVersionText(image::kProductName, v, &s.line->ship, why);
}
bool setCompanyName(Name, Value v, OptionState& s, std::string* why) {
  return setVersionText(image::kCompanyName, v, &s.line->ship, why);
}
bool setFileDescription(Name, Value v, OptionState& s, std::string* why) {
  return setVersionText(image::kFileDescription, v, &s.line->ship, why);
}
bool setCopyright(Name, Value v, OptionState& s, std::string* why) {
  return setVersionText(image::kLegalCopyright, v, &s.line->ship, why);
}
bool setOriginalFilename(Name, Value v, OptionState& s, std::string* why) {
  return setVersionText(image::kOriginalFilename, v, &s.line->ship, why);
}

bool setReuseCheck(Name, Value v, OptionState& s, std::string* why) {
  if (v == L"content" || v == L"stamp") {
    s.line->reuseCheck = v == L"stamp" ? format::ReuseCheck::kStamp : format::ReuseCheck::kContent;
    return true;
  }
  *why = "takes content or stamp, not '" + utf8(v) + "'";
  return false;
}

bool setKeepOldVersions(Name, Value, OptionState& s, std::string*) {
  s.line->keepOldVersions = true;
  return true;
}

// Takes no value to check, so it writes the ship field directly instead of going through
// setShipOption like the other launcher options.
bool setNoErrorDialog(Name, Value, OptionState& s, std::string*) {
  s.line->ship.errorDialog = false;
  return true;
}

// Sets two things: quiet drops runPack's closing summary, and kOff goes to setProgressMode through
// runCommand. Errors and warnings are still written.
bool setQuiet(Name, Value, OptionState& s, std::string*) {
  s.line->quiet = true;
  s.line->progress = ProgressMode::kOff;
  return true;
}

// Shares the progress field with setQuiet, so whichever runs last decides it. Run after setQuiet,
// it turns progress back on while the summary stays off.
bool setProgress(Name, Value, OptionState& s, std::string*) {
  s.line->progress = ProgressMode::kOn;
  return true;
}

// Never called: parseCommandLine answers these before it reads any option.
bool setHelp(Name, Value, OptionState& s, std::string*) {
  s.line->command = Command::kHelp;
  return true;
}

constexpr OptionUse kPack = OptionUse::kPack;

// The help lines below state these defaults and ranges as text: a change
// to one of them must change its line too.
static_assert(format::kMinLevel == 1 && format::kMaxLevel == 22 && format::kDefaultLevel == 19,
              "the --level help line");
static_assert(format::kMinWindowLog == 10 && format::kMaxWindowLog == 27 && format::kDefaultWindowLog == 27,
              "the --window-log help line");
static_assert(format::kDefaultGroupBytes == 64ull << 20, "the --group-size help line");
static_assert(format::kDefaultProgressDelayMs == 700, "the --progress-delay help line");

const OptionSpec kOptions[] = {
    {nullptr, L"--main", "NAME", "the program to start, relative to APP_DIR (or a\npath to it from the current folder)",
     kPack, setMain},
    {nullptr, L"--main-arg", "VALUE",
     "an argument it gets before the user's, repeatable;\n"
     "{EXTRACTION_DIR} in it is where the launcher unpacked",
     kPack, setMainArg},
    {L"-o", L"--output", "FILE", "the launcher to write", kPack, setOutput},
    {nullptr, L"--stub", "FILE",
     "the stub (default: the one beside this program for the\nmain program's machine: ormix-launcher-arm64.exe for\n"
     "ARM64, ARM64EC and 32-bit ARM, else ormix-launcher.exe)",
     kPack, setStub},
    {nullptr, L"--extraction-spec", "TEXT",
     "where the launcher unpacks, e.g. \"{CACHE_DIR}\\MyApp\\{VERSION}\";\n"
     "keys: TEMP PROGRAM PROGRAM_BASE PROGRAM_DIR PID HOME\n"
     "CACHE_DIR TIME, and VERSION, which pack replaces with\n"
     "the archive's identifier (default:\n"
     "{CACHE_DIR}\\NAME\\{VERSION}, NAME the output's file name\n"
     "without .exe)",
     kPack, setSpec},
    {nullptr, L"--icon", "FILE.ico",
     "the launcher's icon (every size in the file; default:\nthe main program's icon group, else the stub's)", kPack,
     setIcon},
    {nullptr, L"--level", "N", "zstd level 1..22 (default 19)", kPack, setLevel},
    {nullptr, L"--threads", "N", "compression worker threads, 0 for none\n(default: one per processor, at most 8)",
     kPack, setThreads},
    {nullptr, L"--window-log", "N",
     "zstd window of 2^N bytes, 10..27 (default 27: the\nbest packing; the launcher needs 2^N bytes to decode)", kPack,
     setWindowLog},
    {nullptr, L"--group-size", "BYTES",
     "a zstd frame with a table of its files for every\n"
     "group of about BYTES of files (K, M, G allowed;\n"
     "default 64M): a start steps over the frames whose\n"
     "files are all in place, without decoding them",
     kPack, setGroupSize},
    {nullptr, L"--solid", nullptr, "no groups and no tables: one frame", kPack, setSolid},
    {nullptr, L"--frame-size", "BYTES", "solid, with a new zstd frame every BYTES of archive", kPack, setFrameSize},
    {nullptr, L"--no-checksum", nullptr, "leave out zstd's content checksum of every frame", kPack, setNoChecksum},
    {nullptr, L"--no-trailer", nullptr, "leave out the 14-byte trailer after the frames", kPack, setNoTrailer},
    {nullptr, L"--file-version", "A.B.C.D",
     "the launcher's file version (default: the main\nprogram's version information, when it has one)", kPack,
     setShip<setFileVersion>},
    {nullptr, L"--product-version", "TEXT", "product version text, e.g. 2.1.0-beta (numbers first)", kPack,
     setShip<setProductVersion>},
    {nullptr, L"--product-name", "TEXT", nullptr, kPack, setProductName},
    {nullptr, L"--company-name", "TEXT", nullptr, kPack, setCompanyName},
    {nullptr, L"--file-description", "TEXT", nullptr, kPack, setFileDescription},
    {nullptr, L"--copyright", "TEXT", nullptr, kPack, setCopyright},
    {nullptr, L"--original-filename", "TEXT", "single fields of the version information", kPack, setOriginalFilename},
    {nullptr, L"--subsystem", "windows|console",
     "console: cmd waits and gets the exit code; windows:\nno console (default: the main program's own)", kPack,
     setShip<setSubsystem>},
    {nullptr, L"--execution-level", "asInvoker|highestAvailable|requireAdministrator",
     "the manifest's requested level (default asInvoker);\nthese names and the subsystem's match in any case", kPack,
     setShip<setExecutionLevel>},
    {nullptr, L"--sign-command", "'CMD'",
     "sign before the launcher takes its name; {in} is the\nlauncher, {out} a signed copy for tools that write one",
     kPack, setShip<setSignCommand>},
    {nullptr, L"--progress-window", "auto|never",
     "auto (default): a windows-subsystem launcher shows a\nsmall window while a long first start writes files", kPack,
     setShip<setProgressWindow>},
    {nullptr, L"--progress-delay", "MS", "how long a start writes before it shows (default 700)", kPack,
     setShip<setProgressDelay>},
    {nullptr, L"--splash", "FILE", "a PNG or BMP shown in that window instead of the\nicon and the name", kPack,
     setShip<setSplash>},
    {nullptr, L"--no-error-dialog", nullptr,
     "a windows-subsystem launcher with no standard error\nshows no message box when it fails", kPack,
     setNoErrorDialog},
    {nullptr, L"--reuse-check", "content|stamp",
     "how a start knows a file in place: content (default)\n"
     "reads every byte; stamp trusts a file whose size,\n"
     "times and file id are what the folder's index says",
     kPack, setReuseCheck},
    {nullptr, L"--keep-old-versions", nullptr,
     "leave the application's other versions on disk\n"
     "(default: once its application runs, a start\n"
     "removes those no launcher runs, but the newest)",
     kPack, setKeepOldVersions},
    {L"-q", L"--quiet", nullptr, "no progress and no summary", OptionUse::kLongWork, setQuiet},
    {nullptr, L"--progress", nullptr, "progress even when standard error is no console", OptionUse::kLongWork,
     setProgress},
    {L"-h", L"--help", nullptr, "this text, with any command", OptionUse::kHelp, setHelp},
};

// Gives "-o, --output FILE" for a row with all three parts and "--solid" for one with just a long
// name.
std::string labelOf(const OptionSpec& o) {
  std::string label;
  if (o.shortName != nullptr) label = utf8(std::wstring(o.shortName)) + ", ";
  label += utf8(std::wstring(o.name));
  if (o.placeholder != nullptr) label += std::string(" ") + o.placeholder;
  return label;
}

// `help`'s lines, each from the help column on.
void appendHelpLines(std::string& out, const char* help, bool firstOnThisLine) {
  const std::string text = help;
  std::size_t from = 0;
  while (true) {
    const std::size_t end = text.find('\n', from);
    // The caller has already padded the first line up to the column when firstOnThisLine is true;
    // the lines after it need the full indent.
    if (!firstOnThisLine) out += std::string(kHelpColumn, ' ');
    firstOnThisLine = false;
    out += text.substr(from, end == std::string::npos ? std::string::npos : end - from) + "\n";
    // The last piece has no "\n" behind it, so the loop ends here after writing it. A help text
    // ending in "\n" would add a line of blanks.
    if (end == std::string::npos) return;
    from = end + 1;
  }
}
}  // namespace

// Matches the whole name exactly, case included. The pointer leads into the static table, so it
// stays valid and must not be freed.
const OptionSpec* findOption(const std::wstring& name) {
  for (const OptionSpec& o : kOptions) {
    // The null test must precede the comparison, because comparing a wstring with a null pointer
    // is undefined.
    if (name == o.name || (o.shortName != nullptr && name == o.shortName)) return &o;
  }
  return nullptr;
}

std::string optionsHelp() {
  const std::string indent = "  ";
  std::string out;
  std::string names;  // the labels waiting for their shared help, on the current line
  // True while a label without help of its own is waiting; it sends the shared help to a new line
  // even if the names are short.
  bool shared = false;
  for (const OptionSpec& o : kOptions) {
    const std::string label = labelOf(o);
    if (names.empty()) {
      names = indent + label;
    } else if (names.size() + 2 + label.size() + (o.help == nullptr ? 1 : 0) <= kHelpLineWidth) {
      names += ", " + label;
    } else {
      out += names + ",\n";
      names = indent + label;
    }
    if (o.help == nullptr) {
      shared = true;
      continue;
    }
    // Strictly less, so at least one space parts names and help. "  -o, --output FILE" has 19
    // characters and gets 8 blanks; "  --subsystem windows|console" has 29, so its help starts on
    // the next line.
    if (!shared && names.size() < kHelpColumn) {
      out += names + std::string(kHelpColumn - names.size(), ' ');
      appendHelpLines(out, o.help, true);
    } else {
      out += names + "\n";
      appendHelpLines(out, o.help, false);
    }
    // Both are reset together so that the next row starts a fresh group; names being empty is what
    // marks that start.
    names.clear();
    shared = false;
  }
  return out;
}

}  // namespace pack
