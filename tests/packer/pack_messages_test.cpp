// What pack tells its user beyond refusals, with the real packer: the forms
// of --main a shell completes and option values in any case are taken,
// every warning comes where it applies and nowhere else, every command
// answers --help, and options come from response files as they would from
// the command line.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>

#include "bytes/little_endian.h"
#include "tests/packer/packer_harness.h"
#include "tests/support/fixtures.h"
#include "tests/support/process.h"

using namespace testsupport;
using namespace packertest;

namespace {

// The comparison takes in the entire line, leading spaces too, so the summary lines expected below
// start with their two spaces. Neither the place of the line nor repeats of it matter.
bool hasLine(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(PackMessages, AcceptedFormsAndTheirWarnings) {
  const std::wstring dir = freshDir(L"pack-forms");
  const std::wstring app = dir + L"\\app";
  writeApp(app, sampleApp());
  // This adds to the folder written just before, so each case packs the same tree and differs in
  // its main program, output and extra options. The numbers are PE machine types: 0xAA64 is ARM64,
  // 0x01C4 is 32-bit ARM.
  writeApp(app, {{u"bin\\arm64.exe", programFor(0xAA64)}, {u"arm.exe", programFor(0x01C4)}});
  // Interpreters and a script for them.
  writeApp(
      app,
      {{u"node.exe", probeBytes()}, {u"runtime\\PythonW.EXE", probeBytes()}, {u"app\\main.js", "console.log('hi')\n"}});
  const std::string warning = "ormix-onefile: warning: ";
  const struct {
    const char* what;
    // Passed to --main as written. The cases give it relative to the application folder or as a
    // full path into that folder.
    std::wstring main;
    std::wstring output;  // below dir
    // Appended after the common arguments, so the cases with an empty list run the plain command.
    std::vector<std::wstring> more;
    // Compared as a complete list in order: an empty one demands a silent standard error, and an
    // extra warning fails the case just as a missing one does.
    std::vector<std::string> warnings;  // all of standard error
    std::vector<std::string> shows;     // among the summary's lines
  } cases[] = {
      {"a main program after ./", L"./app.exe", L"dot.exe", {}, {}, {}},
      {"a main program by its path from the current folder, with forward slashes",
       dir + L"/app/./data/../app.exe",
       L"full.exe",
       {},
       {},
       {}},
      {"an ARM64 main program in a folder",
       L".\\bin/arm64.exe",
       L"arm64.exe",
       {},
       {},
       {"  ARM64 launcher (bin\\arm64.exe is built for ARM64)"}},
      {"a 32-bit ARM main program",
       L"arm.exe",
       L"arm.exe",
       {},
       {warning + "the main program 'arm.exe' is built for 32-bit ARM (machine type 0x01c4): it runs only on "
                  "ARM64 Windows versions that still run 32-bit ARM programs; on the others the launcher fails "
                  "to start it"},
       {"  ARM64 launcher (arm.exe is built for 32-bit ARM)"}},
      {"an output without .exe",
       L"app.exe",
       L"x17",
       {},
       {warning + "the output '" + narrow(dir) +
        "\\x17' does not end in .exe: Explorer and cmd do not start it as a program under that name"},
       {}},
      {"names in any case",
       L"app.exe",
       L"cased.exe",
       {L"--subsystem", L"WINDOWS", L"--execution-level", L"requireadministrator", L"--extraction-spec",
        L"{PROGRAM_DIR}\\cased"},
       {},
       {"  windows subsystem (--subsystem)", "  runs requireAdministrator (--execution-level)"}},
      {"an interpreter without a script",
       L"node.exe",
       L"tool.exe",
       {},
       {warning + "the main program 'node.exe' is a script interpreter, and the launcher starts it with the user's "
                  "arguments alone ('tool.exe version' would run 'node.exe version'): give it its script with "
                  "--main-arg, for example --main-arg '{EXTRACTION_DIR}\\app\\main.js'"},
       {"  runs node.exe <arguments>"}},
      {"an interpreter in a folder, named in another case",
       L"runtime/PythonW.EXE",
       L"py.exe",
       {},
       {warning + "the main program 'runtime\\PythonW.EXE' is a script interpreter, and the launcher starts it "
                  "with the user's arguments alone ('py.exe version' would run 'PythonW.EXE version'): give it its "
                  "script with --main-arg, for example --main-arg -I --main-arg '{EXTRACTION_DIR}\\app\\main.pyw'"},
       {}},
      {"an interpreter with its script and names the folder holds, in another case and with other slashes",
       L"node.exe",
       L"script.exe",
       {L"--main-arg", L"{extraction_dir}/APP/./Main.JS", L"--main-arg", L"{EXTRACTION_DIR}\\data\\", L"--main-arg",
        L"{EXTRACTION_DIR}\\..\\elsewhere.js", L"--main-arg", L"--title=\"{EXTRACTION_DIR}\""},
       {},
       {"  runs node.exe \"{extraction_dir}/APP/./Main.JS\" \"{EXTRACTION_DIR}\\data\\\\\" "
        "\"{EXTRACTION_DIR}\\..\\elsewhere.js\" \"--title=\\\"{EXTRACTION_DIR}\\\"\" <arguments>"}},
      {"values that name files the folder does not hold",
       L"node.exe",
       L"missing.exe",
       {L"--main-arg", L"{EXTRACTION_DIR}\\app\\mian.js", L"--main-arg",
        L"--require={EXTRACTION_DIR}\\lib\\gone.js;{EXTRACTION_DIR}\\app\\main.js"},
       {warning + "the --main-arg value '{EXTRACTION_DIR}\\app\\mian.js' names 'app\\mian.js' below "
                  "{EXTRACTION_DIR}, which the application folder does not hold: the main program would get the "
                  "name of a file that is not there",
        warning + "the --main-arg value '--require={EXTRACTION_DIR}\\lib\\gone.js;{EXTRACTION_DIR}\\app\\main.js' "
                  "names 'lib\\gone.js' below {EXTRACTION_DIR}, which the application folder does not hold: the "
                  "main program would get the name of a file that is not there"},
       {}},
      {"a product name alone on a program without version information",
       L"app.exe",
       L"named.exe",
       {L"--product-name", L"Named"},
       {warning + "the launcher's file version is 0.0.0.0 (app.exe has no version information to take it "
                  "from): installers and application-control rules compare it; pack with --file-version A.B.C.D"},
       {"  version 0.0.0.0 (none given: app.exe has no version information), product version 0.0.0.0 (as the "
        "file version)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::wstring out = dir + L"\\" + c.output;
    std::vector<std::wstring> args = {L"pack", app, L"--main", c.main, L"-o", out, L"--level", L"1"};
    args.insert(args.end(), c.more.begin(), c.more.end());
    const RunResult r = runPacker(args);
    // A failed ASSERT returns from the test, so later cases do not run and the folder stays on
    // disk, since removeTree at the end is not reached.
    ASSERT_EQ(r.exitCode, 0u) << r.err;
    EXPECT_EQ(outputLines(r.err), c.warnings);
    const std::vector<std::string> shown = outputLines(r.out);
    for (const std::string& s : c.shows) EXPECT_TRUE(hasLine(shown, s)) << s << "\n" << r.out;
    // A warning is not a refusal: the exit code is 0 and the launcher is written even in the cases
    // that warn.
    EXPECT_TRUE(fileExists(out));
  }
  removeTree(dir);
}

// Help goes to standard output with exit code 0, which sets it apart from a refusal. The last line
// also holds a level outside 1 to 22 and still gets the help text.
TEST(PackMessages, EveryCommandAnswersHelp) {
  const std::vector<std::vector<std::wstring>> lines = {{L"pack", L"--help"},
                                                        {L"pack", L"-h"},
                                                        {L"list", L"--help"},
                                                        {L"extract", L"-h"},
                                                        // Help wins over whatever else the line holds.
                                                        {L"pack", L"nowhere", L"--level", L"99", L"--help"}};
  for (const auto& args : lines) {
    // The trace reads the first two arguments, so a line added to the table needs at least two.
    SCOPED_TRACE(narrow(args[0] + L" " + args[1]));
    const RunResult r = runPacker(args);
    EXPECT_EQ(r.exitCode, 0u) << r.err;
    // rfind with position 0 can match at the very start alone, so this tests that the output
    // begins with "usage:" without searching the rest.
    EXPECT_EQ(r.out.rfind("usage:", 0), 0u) << r.out;
    EXPECT_EQ(r.err, "");
  }
}

// UTF-16 LE with a byte order mark, as Windows PowerShell 5 writes text.
std::string utf16File(const std::wstring& text) {
  // These are the two bytes of U+FEFF with the low byte first, the same order in which append16
  // adds the text after them.
  std::string bytes = "\xFF\xFE";
  // wchar_t has 16 bits on Windows, so the cast drops nothing, and a character outside the basic
  // plane goes out as its two surrogates.
  for (wchar_t c : text) le::append16(bytes, static_cast<std::uint16_t>(c));
  return bytes;
}

// Two response files, in different encodings and with different line ends, must add up to the same
// arguments as a direct command line. The proof is that both launchers have the same bytes.
TEST(PackMessages, ResponseFilesGiveTheSameLauncherAsTheCommandLine) {
  const std::wstring dir = freshDir(L"pack-response");
  // The space in the folder name makes the quotes in common.txt necessary: without them the path
  // would split into two arguments.
  const std::wstring app = dir + L"\\my app";
  writeApp(app, sampleApp());
  // The # stands after a space inside a quoted value. If the reader took it for a comment there,
  // the spec would be cut after "{TEMP}\ormix".
  const std::wstring spec = L"{TEMP}\\ormix #1\\{PID}";
  // The value holds double quotes, so release.txt wraps it in single ones. Its letters outside
  // ASCII would come out wrong if the file's encoding were misread.
  const std::wstring product = L"\u00dcn\u00ef \"quoted\" #2";
  // UTF-8 with a byte order mark and CR LF lines: the application and the
  // output, a comment on a line of its own and after arguments.
  ASSERT_TRUE(writeFile(dir + L"\\common.txt", "\xEF\xBB\xBF# where it comes from and goes\r\n\"" + narrow(app) +
                                                   "\" --main app.exe   # the probe\r\n-o '" + narrow(dir) +
                                                   "\\from file.exe'\r\n\r\n"));
  // This file ends its lines with LF alone, separates two options with a tab and uses the
  // --name=value form, none of which common.txt does.
  ASSERT_TRUE(writeFile(dir + L"\\release.txt", utf16File(L"--extraction-spec \"" + spec + L"\"\n--product-name '" +
                                                          product + L"' --file-version=2.1\t--level 1\n")));
  RunResult r = runPacker({L"pack", L"@" + dir + L"\\common.txt", L"@" + dir + L"\\release.txt", L"-q"});
  ASSERT_EQ(r.exitCode, 0u) << r.err;
  // The output name differs from the first run's. That is harmless because the extraction spec is
  // given: without one, the output name would decide the default extraction folder and the bytes
  // would differ.
  r = runPacker({L"pack", app, L"--main", L"app.exe", L"-o", dir + L"\\direct.exe", L"--extraction-spec", spec,
                 L"--product-name", product, L"--file-version=2.1", L"--level", L"1", L"-q"});
  ASSERT_EQ(r.exitCode, 0u) << r.err;
  // The comparison is made inside EXPECT_TRUE because a failing EXPECT_EQ would print the contents
  // of both launchers.
  EXPECT_TRUE(readFile(dir + L"\\from file.exe") == readFile(dir + L"\\direct.exe"));

  r = runPacker({L"list", dir + L"\\from file.exe"});
  const std::vector<std::string> listed = outputLines(r.out);
  EXPECT_TRUE(hasLine(listed, "extraction spec: " + narrow(spec))) << r.out;
  EXPECT_TRUE(hasLine(listed, "  ProductName: " + narrow(product))) << r.out;
  EXPECT_TRUE(hasLine(listed, "version: file 2.1.0.0, product 2.1.0.0")) << r.out;
  removeTree(dir);
}

}  // namespace
