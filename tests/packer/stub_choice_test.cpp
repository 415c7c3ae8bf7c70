// Which stub a launcher is made from: without --stub, the one beside the
// packer for the main program's machine (ARM64 for what only ARM64 Windows
// runs, x64 for the rest), with --stub the one given; the launcher's
// machine as the summary and `list` name it, and the warnings where the
// launcher and its program run on different systems.
#include <windows.h>

#include <gtest/gtest.h>

#include "bytes/little_endian.h"
#include "tests/packer/packer_harness.h"
#include "tests/support/fixtures.h"
#include "tests/support/process.h"

using namespace testsupport;
using namespace packertest;

namespace {

bool hasLine(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// These tests assume the x64 build tree: its ormix-launcher.exe is the x64
// stub and its probe an x64 program. The ARM64 tree's own stub stands under
// both stub names, so there they are skipped.
#if defined(__aarch64__)
#define SKIP_OUTSIDE_THE_X64_TREE() GTEST_SKIP() << "assumes the x64 tree's two stubs and x64 probe"
#else
#define SKIP_OUTSIDE_THE_X64_TREE() static_cast<void>(0)
#endif

std::uint16_t machineOf(const std::string& exe) {
  const auto* b = reinterpret_cast<const unsigned char*>(exe.data());
  return exe.size() < 0x40 ? 0 : le::read16(b + le::read32(b + 0x3C) + 4);
}

TEST(StubChoice, TheMainProgramsMachinePicksTheStubUnlessStubIsGiven) {
  SKIP_OUTSIDE_THE_X64_TREE();
  const std::wstring dir = freshDir(L"stub-choice");
  const std::wstring app = dir + L"\\app";
  writeApp(app, {{u"x64.exe", readFile(probePath())},
                 {u"x86.exe", programFor(0x014C)},
                 {u"arm64.exe", programFor(0xAA64)},
                 {u"arm.exe", programFor(0x01C4)},
                 {u"ec.exe", programWithHybridCode(0x8664)},
                 {u"hybrid.exe", programWithHybridCode(0xAA64)}});
  const std::wstring x64Stub = binPath(L"ormix-launcher.exe");
  const std::wstring arm64Stub = binPath(L"ormix-launcher-arm64.exe");
  const std::string warning = "ormix-onefile: warning: the main program '";
  const struct {
    const wchar_t* main;
    std::wstring stub;  // empty: none given
    std::uint16_t launcher;
    const char* shows;
    std::vector<std::string> warnings;
  } cases[] = {
      {L"x64.exe", L"", 0x8664, "  x64 launcher (x64.exe is built for x64)", {}},
      {L"x86.exe", L"", 0x8664, "  x64 launcher (x86.exe is built for x86)", {}},
      {L"arm64.exe", L"", 0xAA64, "  ARM64 launcher (arm64.exe is built for ARM64)", {}},
      {L"ec.exe", L"", 0xAA64, "  ARM64 launcher (ec.exe is built for ARM64EC)", {}},
      {L"hybrid.exe", L"", 0xAA64, "  ARM64 launcher (hybrid.exe is built for ARM64X)", {}},
      {L"arm.exe",
       L"",
       0xAA64,
       "  ARM64 launcher (arm.exe is built for 32-bit ARM)",
       {warning + "arm.exe' is built for 32-bit ARM (machine type 0x01c4): it runs only on ARM64 Windows "
                  "versions that still run 32-bit ARM programs; on the others the launcher fails to start it"}},
      // --stub decides, and pack says where that leaves the launcher.
      {L"arm64.exe",
       x64Stub,
       0x8664,
       "  x64 launcher (--stub)",
       {warning + "arm64.exe' is built for ARM64 (machine type 0xaa64): it runs only on ARM64 Windows, where the "
                  "x64 launcher can start it; elsewhere the launcher fails to start it (error 193)"}},
      {L"ec.exe",
       x64Stub,
       0x8664,
       "  x64 launcher (--stub)",
       {warning + "ec.exe' is built for ARM64EC (machine type 0x8664 with ARM64 code): it runs only on ARM64 "
                  "Windows, where the x64 launcher can start it; elsewhere the launcher fails to start it "
                  "(error 193)"}},
      {L"x64.exe",
       arm64Stub,
       0xAA64,
       "  ARM64 launcher (--stub)",
       {warning + "x64.exe' is built for x64 (machine type 0x8664), which x64 Windows runs too, but the launcher "
                  "stub is built for ARM64: the launcher runs only on ARM64 Windows"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(narrow(std::wstring(c.main) + L" " + c.stub));
    const std::wstring out = dir + L"\\out.exe";
    std::vector<std::wstring> args = {L"pack", app, L"--main", c.main, L"-o", out, L"--level", L"1"};
    if (!c.stub.empty()) args.insert(args.end(), {L"--stub", c.stub});
    RunResult r = runPacker(args);
    ASSERT_EQ(r.exitCode, 0u) << r.err;
    EXPECT_EQ(outputLines(r.err), c.warnings);
    EXPECT_TRUE(hasLine(outputLines(r.out), c.shows)) << r.out;
    const std::string launcher = readFile(out);
    EXPECT_EQ(machineOf(launcher), c.launcher);
    r = runPacker({L"list", out});
    ASSERT_EQ(r.exitCode, 0u) << r.err;
    EXPECT_TRUE(hasLine(outputLines(r.out), c.launcher == 0xAA64 ? "machine: ARM64 (machine type 0xaa64)"
                                                                 : "machine: x64 (machine type 0x8664)"))
        << r.out;
  }
  removeTree(dir);
}

// Without the stub for its machine beside the packer, pack says which file it missed.
TEST(StubChoice, AMissingStubForTheMachineIsNamed) {
  SKIP_OUTSIDE_THE_X64_TREE();
  const std::wstring dir = freshDir(L"stub-choice-missing");
  const std::wstring tools = dir + L"\\tools";
  CreateDirectoryW(tools.c_str(), nullptr);
  ASSERT_TRUE(CopyFileW(packerPath().c_str(), (tools + L"\\ormix-onefile.exe").c_str(), FALSE));
  ASSERT_TRUE(CopyFileW(binPath(L"ormix-launcher.exe").c_str(), (tools + L"\\ormix-launcher.exe").c_str(), FALSE));
  writeApp(dir + L"\\app", {{u"arm64.exe", programFor(0xAA64)}, {u"x64.exe", readFile(probePath())}});
  RunOptions o;
  o.commandLine = commandLineOf(tools + L"\\ormix-onefile.exe",
                                {L"pack", dir + L"\\app", L"--main", L"arm64.exe", L"-o", dir + L"\\a.exe"});
  RunResult r = runProcess(o);
  EXPECT_EQ(r.exitCode, 1u);
  EXPECT_NE(r.err.find("cannot read the launcher stub '" + narrow(tools) + "\\ormix-launcher-arm64.exe'"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(fileExists(dir + L"\\a.exe"));
  o.commandLine = commandLineOf(tools + L"\\ormix-onefile.exe", {L"pack", dir + L"\\app", L"--main", L"x64.exe", L"-o",
                                                                 dir + L"\\x.exe", L"--level", L"1"});
  r = runProcess(o);
  EXPECT_EQ(r.exitCode, 0u) << r.err;
  removeTree(dir);
}

}  // namespace
