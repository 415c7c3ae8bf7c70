// Every way pack refuses a job: one clear line, a non-zero exit status (2
// for wrong usage, also in a response file), and no output file (or a
// half-written one) left behind; an input that was named as the output, or
// an earlier read-only output, stays as it was.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "bytes/little_endian.h"
#include "format/attached_format.h"
#include "format/spec_slot.h"
#include "tests/packer/packer_harness.h"
#include "tests/support/fixtures.h"
#include "tests/support/process.h"

using namespace testsupport;
using namespace packertest;

namespace {

// Drives the packer through a table of jobs it must refuse, then through two cases that need a
// setup of their own: a locked input file and attached data past 4 GiB. For each table row a fresh
// folder receives the sample application, the row's function adds its own files and returns the
// arguments, and the tree is recorded before and after the run. The function has to run before the
// first recording, because the files it makes belong to the expected state. A row passes when the
// exit status and the message fit and both trees are equal.
struct Refusal {
  const char* what;
  // Prepares anything beyond the sample application in `dir` and gives the
  // arguments after "pack".
  std::function<std::vector<std::wstring>(const std::wstring& dir)> args;
  const char* says;
  std::uint32_t exitCode;
};

// The arguments of an ordinary job without --main. Level 1 keeps a run short if it gets as far as
// compressing, and `more` goes last, so a row's own --level follows the one given here.
std::vector<std::wstring> packArgs(const std::wstring& dir, std::vector<std::wstring> more) {
  std::vector<std::wstring> args = {dir + L"\\app", L"-o", dir + L"\\out.exe", L"--level", L"1"};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// Puts --main and its value in front of the row's options: `main` app.exe with {"--solid"} ends in
// --main app.exe --solid.
std::vector<std::wstring> withMain(const std::wstring& dir, const std::wstring& main,
                                   std::vector<std::wstring> more = {}) {
  more.insert(more.begin(), {L"--main", main});
  return packArgs(dir, more);
}

// A folder chain below `root` whose one file has a name of over 1023 units.
void makeDeepFile(const std::wstring& root) {
  std::wstring path = L"\\\\?\\" + root;
  // Five names of 210 units stay below the file system's limit for a single name, while the path
  // inside the application folder reaches 5 * 211 + 5 = 1060 units, past the 1023 an archive name
  // may have.
  for (int i = 0; i < 5; ++i) {
    path += L"\\" + std::wstring(210, static_cast<wchar_t>(L'a' + i));
    ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr)) << GetLastError();
  }
  ASSERT_TRUE(writeFile(path + L"\\f.txt", "deep"));
}

std::string stubWithTwoSlots() {
  std::string stub = readFile(stubPath());
  stub += std::string(format::kSpecSlotMarker, format::kSpecSlotMarkerBytes);
  // The second slot gets its full length, two bytes for each unit, so it is a complete slot and
  // not a truncated one.
  stub += std::string(format::kSpecSlotUnits * 2, '\0');
  return stub;
}

// The stub with its relocation table's directory entry emptied: the
// section behind its resources then holds something the writer cannot move.
std::string stubWithUnknownSectionBehindResources() {
  std::string stub = readFile(stubPath());
  const std::uint32_t pe = le::read32(reinterpret_cast<const unsigned char*>(stub.data()) + 0x3C);
  const std::size_t relocationSize = pe + 4 + 20 + 112 + 5 * 8 + 4;  // optional header, directory 5, size
  std::memset(&stub[relocationSize], 0, 4);
  return stub;
}

const Refusal kRefusals[] = {
    {"a missing application folder",
     [](const std::wstring& d) {
       return std::vector<std::wstring>{d + L"\\nothere", L"--main", L"app.exe", L"-o", d + L"\\out.exe"};
     },
     "the application folder", 1},
    {"a missing main program", [](const std::wstring& d) { return withMain(d, L"nothere.exe"); },
     "the main program 'nothere.exe' is not a file in the application folder", 1},
    {"a main program that is no PE file", [](const std::wstring& d) { return withMain(d, L"data/config.ini"); },
     "config.ini' is not a PE executable (no MZ header)", 1},
    {"a main program that is a DLL",
     [](const std::wstring& d) {
       wchar_t system[MAX_PATH];
       GetSystemDirectoryW(system, MAX_PATH);
       CopyFileW((std::wstring(system) + L"\\version.dll").c_str(), (d + L"\\app\\lib.dll").c_str(), FALSE);
       return withMain(d, L"lib.dll");
     },
     "lib.dll' is a DLL, not a program", 1},
    {"a main program outside the folder", [](const std::wstring& d) { return withMain(d, L"..\\app\\app.exe"); },
     "cannot be named in the archive: the name has a '..' component", 1},
    {"an absolute main program", [](const std::wstring& d) { return withMain(d, L"\\app.exe"); },
     "cannot be named in the archive: the name is absolute", 1},
    {"a main program on a drive", [](const std::wstring& d) { return withMain(d, L"C:app.exe"); },
     "cannot be named in the archive: the name starts with a drive", 1},
    {"a name over 1023 units",
     [](const std::wstring& d) {
       makeDeepFile(d + L"\\app");
       return withMain(d, L"app.exe");
     },
     "cannot be packed: the name is longer than 1023 UTF-16 units", 1},
    {"a file where the extraction folder's index goes",
     [](const std::wstring& d) {
       writeFile(d + L"\\app\\.Ormix-Index", "the application's own");
       return withMain(d, L"app.exe");
     },
     "the file '.Ormix-Index' cannot be packed: a name at the top of the application that begins with "
     "'.ormix-index' is the launcher's own",
     1},
    {"a folder where the index is written first",
     [](const std::wstring& d) {
       CreateDirectoryW((d + L"\\app\\.ormix-index.new").c_str(), nullptr);
       writeFile(d + L"\\app\\.ormix-index.new\\x.txt", "x");
       return withMain(d, L"app.exe");
     },
     "the file '.ormix-index.new\\x.txt' cannot be packed", 1},
    {"a reuse check that is no name",
     [](const std::wstring& d) {
       return withMain(d, L"app.exe", {L"--reuse-check", L"times"});
     },
     "the option --reuse-check takes content or stamp, not 'times'", 2},
    {"an output that is the stub",
     [](const std::wstring& d) {
       CopyFileW(stubPath().c_str(), (d + L"\\out.exe").c_str(), FALSE);
       return withMain(d, L"app.exe", {L"--stub", d + L"\\out.exe"});
     },
     "out.exe' is the launcher stub, an input of this job", 1},
    {"an output that is an application file",
     [](const std::wstring& d) {
       return std::vector<std::wstring>{d + L"\\app", L"--main", L"app.exe", L"-o", d + L"\\APP\\Readme.TXT"};
     },
     "is the application file 'readme.txt', an input of this job", 1},
    {"an output that is the icon",
     [](const std::wstring& d) {
       writeFile(d + L"\\out.exe", twoImageIcon());
       return withMain(d, L"app.exe", {L"--icon", d + L"\\out.exe"});
     },
     "is the icon, an input of this job", 1},
    {"an output inside the application folder, spelt in another case",
     [](const std::wstring& d) {
       return std::vector<std::wstring>{d + L"\\app", L"--main", L"app.exe", L"-o", d + L"\\APP\\data\\new.exe"};
     },
     "new.exe' lies inside the application folder '", 1},
    {"an output whose folder does not exist",
     [](const std::wstring& d) {
       return std::vector<std::wstring>{d + L"\\app", L"--main", L"app.exe", L"-o", d + L"\\nodir\\x16.exe"};
     },
     "x16.exe' cannot be written: its folder '", 1},
    {"an output whose folder is a file",
     [](const std::wstring& d) {
       writeFile(d + L"\\plain", "a file");
       return std::vector<std::wstring>{d + L"\\app", L"--main", L"app.exe", L"-o", d + L"\\plain\\x.exe"};
     },
     "plain' is not a folder", 1},
    {"a read-only output",
     [](const std::wstring& d) {
       writeFile(d + L"\\out.exe", "an earlier launcher");
       SetFileAttributesW((d + L"\\out.exe").c_str(), FILE_ATTRIBUTE_READONLY);
       return withMain(d, L"app.exe");
     },
     "out.exe' is read-only: it is left as it is (make it writable or remove it, then pack again)", 1},
    {"a main program for a machine no 64-bit Windows runs",
     [](const std::wstring& d) {
       writeFile(d + L"\\app\\ia64.exe", programFor(0x0200));
       return withMain(d, L"./ia64.exe");
     },
     "the main program 'ia64.exe' is built for Itanium (machine type 0x0200), which no Windows that runs the 64-bit "
     "launcher runs",
     1},
    {"a missing response file",
     [](const std::wstring& d) { return std::vector<std::wstring>{L"@" + d + L"\\none.txt"}; },
     "cannot read the response file '", 1},
    {"a response file with a quote left open",
     [](const std::wstring& d) {
       writeFile(d + L"\\opts.txt", "# options\r\n--main app.exe\r\n--product-name \"My App\r\n-o x.exe\r\n");
       return std::vector<std::wstring>{d + L"\\app", L"@" + d + L"\\opts.txt"};
     },
     "opts.txt', line 3: a quote (\") is not closed on its line", 2},
    {"a response file that names another",
     [](const std::wstring& d) {
       writeFile(d + L"\\opts.txt", "--main app.exe\n@more.txt\n");
       return std::vector<std::wstring>{d + L"\\app", L"@" + d + L"\\opts.txt"};
     },
     "opts.txt', line 2: a response file cannot name another ('@more.txt')", 2},
    {"a value out of range in a response file",
     [](const std::wstring& d) {
       writeFile(d + L"\\opts.txt", "--level 40");
       return withMain(d, L"app.exe", {L"@" + d + L"\\opts.txt"});
     },
     "the option --level takes a level from 1 to 22, not '40'", 2},
    {"an output that is a folder",
     [](const std::wstring& d) {
       return std::vector<std::wstring>{d + L"\\app", L"--main", L"app.exe", L"-o", d + L"\\app\\data"};
     },
     "data' is a folder", 1},
    {"a stray closing brace",
     [](const std::wstring& d) {
       return withMain(d, L"app.exe", {L"--extraction-spec", L"{TEMP}}x"});
     },
     "the extraction spec '{TEMP}}x' is refused: a '}' closes no placeholder (at character 7)", 2},
    {"an unknown key",
     [](const std::wstring& d) {
       return withMain(d, L"app.exe", {L"--extraction-spec", L"{TEMP}\\{USER}"});
     },
     "is refused: a placeholder names no known key (known: TEMP, PROGRAM, PROGRAM_BASE, PROGRAM_DIR, PID, HOME, "
     "CACHE_DIR, TIME) (at character 13); pack also replaces {VERSION}",
     2},
    {"an empty key",
     [](const std::wstring& d) {
       return withMain(d, L"app.exe", {L"--extraction-spec", L"a{}"});
     },
     "is refused: a placeholder has no key ('{}') (at character 3)", 2},
    {"an empty extraction spec",
     [](const std::wstring& d) {
       return withMain(d, L"app.exe", {L"--extraction-spec", L""});
     },
     "is refused: the extraction spec is empty", 2},
    {"an extraction spec too long for the slot",
     [](const std::wstring& d) {
       return withMain(d, L"app.exe", {L"--extraction-spec", std::wstring(4096, L'x')});
     },
     "is refused: the extraction spec is longer than 4095 UTF-16 units", 2},
    {"an extraction spec that grows too long for the slot once {VERSION} is replaced",
     [](const std::wstring& d) {
       return withMain(d, L"app.exe", {L"--extraction-spec", L"C:\\" + std::wstring(4082, L'x') + L"{VERSION}"});
     },
     "is refused: the extraction spec is longer than 4095 UTF-16 units once each {VERSION} is replaced by its 12 "
     "digits",
     2},
    {"{VERSION} alone names no place",
     [](const std::wstring& d) {
       return withMain(d, L"app.exe", {L"--extraction-spec", L"{VERSION}\\x"});
     },
     "the extraction spec '{VERSION}\\x' is refused: it does not begin with a folder", 2},
    {"an extraction spec holding a %NAME%",
     [](const std::wstring& d) {
       return withMain(d, L"app.exe", {L"--extraction-spec", L"%LOCALAPPDATA%\\MyTool"});
     },
     "the extraction spec '%LOCALAPPDATA%\\MyTool' is refused: it holds '%LOCALAPPDATA%', which the launcher does not "
     "expand (it would make a folder of that name); use {CACHE_DIR} instead of %LOCALAPPDATA%, or another of "
     "{CACHE_DIR}, {TEMP}, {HOME}, {PROGRAM_DIR}, {PROGRAM} or {PROGRAM_BASE}",
     2},
    {"a relative extraction spec",
     [](const std::wstring& d) {
       return withMain(d, L"app.exe", {L"--extraction-spec", L"MyTool\\cache"});
     },
     "the extraction spec 'MyTool\\cache' is refused: it does not begin with a folder: the launcher would unpack "
     "below whatever folder it is started from; begin it with {CACHE_DIR}, {TEMP}, {HOME}, {PROGRAM_DIR}, {PROGRAM} "
     "or {PROGRAM_BASE}, a drive (C:\\) or a network share (\\\\server\\share)",
     2},
    {"a malformed icon",
     [](const std::wstring& d) {
       writeFile(d + L"\\bad.ico", std::string("\0\0\1\0\1\0", 6) + std::string(16, '\xFF'));
       return withMain(d, L"app.exe", {L"--icon", d + L"\\bad.ico"});
     },
     "bad.ico' is not a valid .ico file: image 1 of 1 lies outside the file", 1},
    {"a missing icon",
     [](const std::wstring& d) {
       return withMain(d, L"app.exe", {L"--icon", d + L"\\none.ico"});
     },
     "cannot read the icon", 1},
    {"a stub without a spec slot",
     [](const std::wstring& d) {
       return withMain(d, L"app.exe", {L"--stub", probePath()});
     },
     "cannot be used: it holds no extraction-spec slot: not a launcher stub", 1},
    {"a stub with two spec slots",
     [](const std::wstring& d) {
       writeFile(d + L"\\two.exe", stubWithTwoSlots());
       return withMain(d, L"app.exe", {L"--stub", d + L"\\two.exe"});
     },
     "cannot be used: it holds more than one extraction-spec slot marker", 1},
    {"a stub with data appended after its image",
     [](const std::wstring& d) {
       writeFile(d + L"\\appended.exe", readFile(stubPath()) + "appended data");
       return withMain(d, L"app.exe", {L"--stub", d + L"\\appended.exe"});
     },
     "appended.exe' cannot be used: it has data appended after its image (13 bytes other than zeros", 1},
    {"a stub with a section behind its resources that cannot move",
     [](const std::wstring& d) {
       writeFile(d + L"\\odd.exe", stubWithUnknownSectionBehindResources());
       return withMain(d, L"app.exe", {L"--stub", d + L"\\odd.exe"});
     },
     "odd.exe' cannot be used: its section '.reloc' lies behind its resources and is not its relocation section", 1},
    {"a missing stub",
     [](const std::wstring& d) {
       return withMain(d, L"app.exe", {L"--stub", d + L"\\none.exe"});
     },
     "none.exe': File not found. (error 2) (--stub)", 1},
    {"a sign command that fails",
     [](const std::wstring& d) {
       return withMain(d, L"app.exe", {L"--sign-command", L"echo no certificate for {in} & exit /b 5"});
     },
     "the sign command failed (exit status 5)", 1},
    {"a sign command that writes no {out}",
     [](const std::wstring& d) {
       return withMain(d, L"app.exe", {L"--sign-command", L"echo {in} {out}"});
     },
     "the sign command wrote nothing to {out}", 1},
    {"an output name the default extraction spec cannot hold",
     [](const std::wstring& d) {
       return std::vector<std::wstring>{d + L"\\app", L"--main", L"app.exe", L"-o", d + L"\\my}app.exe"};
     },
     "choose one with --extraction-spec", 1},
    // Wrong usage: exit status 2.
    {"no --main", [](const std::wstring& d) { return packArgs(d, {}); }, "pack needs --main NAME", 2},
    {"no output",
     [](const std::wstring& d) {
       return std::vector<std::wstring>{d + L"\\app", L"--main", L"app.exe"};
     },
     "pack needs -o FILE", 2},
    {"level 0",
     [](const std::wstring& d) {
       return withMain(d, L"app.exe", {L"--level", L"0"});
     },
     "the option --level takes a level from 1 to 22, not '0'", 2},
    {"level 23", [](const std::wstring& d) { return withMain(d, L"app.exe", {L"--level=23"}); },
     "the option --level takes a level from 1 to 22, not '23'", 2},
    {"window log 28",
     [](const std::wstring& d) {
       return withMain(d, L"app.exe", {L"--window-log", L"28"});
     },
     "the option --window-log takes a value from 10 to 27 (the launcher decodes windows up to 128 MiB), not '28'", 2},
    {"frame size 0",
     [](const std::wstring& d) {
       return withMain(d, L"app.exe", {L"--frame-size", L"0"});
     },
     "the option --frame-size takes a byte count above 0", 2},
    {"group size 0",
     [](const std::wstring& d) {
       return withMain(d, L"app.exe", {L"--group-size", L"0"});
     },
     "the option --group-size takes a byte count above 0", 2},
    {"groups and solid",
     [](const std::wstring& d) {
       return withMain(d, L"app.exe", {L"--group-size", L"1M", L"--solid"});
     },
     "the option --group-size can't be combined with --solid", 2},
    {"groups and frames cut anywhere",
     [](const std::wstring& d) {
       return withMain(d, L"app.exe", {L"--frame-size", L"1M", L"--group-size", L"1M"});
     },
     "the option --group-size can't be combined with --frame-size, which cuts frames anywhere", 2},
    {"negative threads",
     [](const std::wstring& d) {
       return withMain(d, L"app.exe", {L"--threads", L"-1"});
     },
     "the option --threads takes a count from 0", 2},
    {"a file version with a letter",
     [](const std::wstring& d) {
       return withMain(d, L"app.exe", {L"--file-version", L"1.2.x"});
     },
     "the option --file-version takes a version A.B.C.D (one to four numbers from 0 to 65535), not '1.2.x'", 2},
    {"a file version part past 65535",
     [](const std::wstring& d) { return withMain(d, L"app.exe", {L"--file-version=1.65536"}); },
     "the option --file-version takes a version", 2},
    {"a product version without a number first",
     [](const std::wstring& d) {
       return withMain(d, L"app.exe", {L"--product-version", L"beta"});
     },
     "the option --product-version takes a text that begins with a version", 2},
    {"an empty company name",
     [](const std::wstring& d) {
       return withMain(d, L"app.exe", {L"--company-name", L""});
     },
     "the option --company-name takes a text of 1 to 1024 characters", 2},
    {"a subsystem of another kind",
     [](const std::wstring& d) {
       return withMain(d, L"app.exe", {L"--subsystem", L"gui"});
     },
     "the option --subsystem takes windows or console, not 'gui'", 2},
    {"an execution level that is none of the names",
     [](const std::wstring& d) {
       return withMain(d, L"app.exe", {L"--execution-level", L"admin"});
     },
     "the option --execution-level takes asInvoker, highestAvailable or requireAdministrator (in any case), not "
     "'admin'",
     2},
    {"a sign command without {in}",
     [](const std::wstring& d) {
       return withMain(d, L"app.exe", {L"--sign-command", L"signtool sign"});
     },
     "the option --sign-command takes a command with {in}", 2},
    {"a progress window mode that is no name",
     [](const std::wstring& d) {
       return withMain(d, L"app.exe", {L"--progress-window", L"always"});
     },
     "the option --progress-window takes auto or never, not 'always'", 2},
    {"a progress delay past a minute",
     [](const std::wstring& d) {
       return withMain(d, L"app.exe", {L"--progress-delay", L"60001"});
     },
     "the option --progress-delay takes milliseconds from 0 to 60000, not '60001'", 2},
    {"a progress delay with a unit",
     [](const std::wstring& d) { return withMain(d, L"app.exe", {L"--progress-delay=1s"}); },
     "the option --progress-delay takes milliseconds", 2},
    {"a flag with a value", [](const std::wstring& d) { return withMain(d, L"app.exe", {L"--no-error-dialog=1"}); },
     "the option --no-error-dialog takes no value", 2},
    {"a splash that is no image",
     [](const std::wstring& d) {
       return withMain(d, L"app.exe", {L"--splash", d + L"\\app\\app.exe"});
     },
     "is neither a PNG nor a BMP file", 1},
    {"a missing splash",
     [](const std::wstring& d) {
       return withMain(d, L"app.exe", {L"--splash", d + L"\\none.png"});
     },
     "cannot read the splash image", 1},
    {"an unknown option", [](const std::wstring& d) { return withMain(d, L"app.exe", {L"--fast"}); },
     "unknown option --fast", 2},
    // Through a response file: the packer's own command line could not hold them.
    {"leading arguments longer than the child's command line can hold",
     [](const std::wstring& d) {
       writeFile(d + L"\\long.txt", "--main-arg " + std::string(17000, 'a') + " --main-arg " + std::string(16000, 'b'));
       return withMain(d, L"app.exe", {L"@" + d + L"\\long.txt"});
     },
     "the --main-arg values take 33002 characters of the child's command line, which holds at most 32767 with the "
     "launcher's path",
     2},
    {"a leading argument longer than a command line, however short the folder it names",
     [](const std::wstring& d) {
       std::string placeholders;
       for (int i = 0; i < 2100; ++i) placeholders += "{EXTRACTION_DIR}";
       writeFile(d + L"\\long.txt", "--main-arg " + placeholders);
       return withMain(d, L"app.exe", {L"@" + d + L"\\long.txt"});
     },
     "the option --main-arg takes at most 32767 characters, not 33600", 2},
    {"two folders", [](const std::wstring& d) { return withMain(d, L"app.exe", {d}); },
     "pack takes one operand (APP_DIR), not 2", 2},
};

TEST(PackRefusal, EveryRefusalSaysWhyAndLeavesNoOutput) {
  for (const Refusal& c : kRefusals) {
    SCOPED_TRACE(c.what);
    const std::wstring dir = freshDir(L"refuse");
    writeApp(dir + L"\\app", sampleApp());
    std::vector<std::wstring> args = c.args(dir);
    const std::vector<format::Record> before = readTree(dir);
    args.insert(args.begin(), L"pack");
    const RunResult r = runPacker(args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    // One error line, naming what the user wrote (never a temporary file).
    const std::size_t first = r.err.find("ormix-onefile: error: ");
    EXPECT_NE(first, std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("ormix-onefile: error: ", first + 1), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(".partial"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    // Nothing written, nothing changed: the tree is as the case left it.
    const std::vector<format::Record> after = readTree(dir);
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
      EXPECT_EQ(after[i].name, before[i].name);
      EXPECT_TRUE(after[i].contents == before[i].contents)
          << narrow(std::wstring(after[i].name.begin(), after[i].name.end()));
    }
    removeTree(dir);
  }
}

TEST(PackRefusal, AFileThatCannotBeReadStopsThePack) {
  const std::wstring dir = freshDir(L"refuse-locked");
  writeApp(dir + L"\\app", sampleApp());
  // Held open with no sharing: nobody else may read it while the packer runs.
  HANDLE locked =
      CreateFileW((dir + L"\\app\\data\\config.ini").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(locked, INVALID_HANDLE_VALUE);
  const RunResult r = runPacker({L"pack", dir + L"\\app", L"--main", L"app.exe", L"-o", dir + L"\\out.exe"});
  CloseHandle(locked);
  EXPECT_EQ(r.exitCode, 1u);
  EXPECT_NE(r.err.find("ormix-onefile: error: cannot read 'data\\config.ini'"), std::string::npos) << r.err;
  EXPECT_EQ(entriesOf(dir), std::vector<std::wstring>{L"app"});
}

TEST(PackRefusal, AttachedDataOf4GiBOrMoreIsRefused) {
  // 66 names for one 64 MiB file of noise: 4.125 GiB that no compressor
  // window spans, so the attached data would pass the 32-bit size of a
  // resource. The links spare the disk; the packer reads every one.
  constexpr std::size_t kNoiseBytes = 64u << 20;
  constexpr int kNames = 66;
  const std::wstring dir = freshDir(L"refuse-4gib");
  writeApp(dir + L"\\app", {{u"app.exe", probeBytes()}});
  CreateDirectoryW((dir + L"\\app\\noise").c_str(), nullptr);
  std::string noise(kNoiseBytes, '\0');
  std::uint64_t x = 0x9E3779B97F4A7C15ull;
  for (std::size_t i = 0; i < kNoiseBytes; i += 8) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    std::memcpy(&noise[i], &x, 8);
  }
  const std::wstring first = dir + L"\\app\\noise\\00.bin";
  ASSERT_TRUE(writeFile(first, noise));
  noise.clear();
  noise.shrink_to_fit();
  for (int i = 1; i < kNames; ++i) {
    const std::wstring name = dir + L"\\app\\noise\\" + (i < 10 ? L"0" : L"") + std::to_wstring(i) + L".bin";
    ASSERT_TRUE(CreateHardLinkW(name.c_str(), first.c_str(), nullptr)) << GetLastError();
  }

  // Compressing 4 GiB takes a minute alone and twice that on a busy
  // machine: the run gets nearly all of the test's own time limit.
  constexpr DWORD kPackTimeoutMs = 9 * 60 * 1000;
  const RunResult r = runPacker(
      {L"pack", dir + L"\\app", L"--main", L"app.exe", L"-o", dir + L"\\out.exe", L"--level", L"1"}, kPackTimeoutMs);
  EXPECT_EQ(r.exitCode, 1u);
  EXPECT_NE(r.err.find("ormix-onefile: error: the attached data would outgrow 4294967295 bytes, the most a "
                       "resource can hold"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(entriesOf(dir), std::vector<std::wstring>{L"app"});
  removeTree(dir);
}

}  // namespace
