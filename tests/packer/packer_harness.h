// What the packer tests share: running the real ormix-onefile.exe, a small
// application of the project's own to pack (the probe and data files in
// nested folders), programs for other machines, icon files, and a look at
// an exe's resources from the Windows side.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "format/record_writer.h"
#include "tests/packer/sample_icon.h"
#include "tests/support/process.h"

namespace packertest {

std::wstring packerPath();

// ormix-onefile.exe with `args`, output captured through pipes; ended after
// `timeoutMs` (the default of every run of the tests' process helper).
testsupport::RunResult runPacker(const std::vector<std::wstring>& args,
                                 DWORD timeoutMs = testsupport::RunOptions().timeoutMs);

// The sample application: app.exe (the probe) first, then data files in
// nested folders, one of them empty, with a non-ASCII name among them.
std::vector<format::Record> sampleApp();
// The probe as a program built for another machine: its file header's
// machine type set to `machine` (0xAA64 ARM64, 0x0200 Itanium, ...).
std::string programFor(std::uint16_t machine);
// The same with a load configuration whose CHPE metadata pointer is set, as
// in a program holding ARM64 code beside x64 code: ARM64EC with machine
// 0x8664, ARM64X with 0xAA64. Written over the start of the first section
// (the program is packed, never run).
std::string programWithHybridCode(std::uint16_t machine);
// Writes `files` below `dir` (folders made as needed).
void writeApp(const std::wstring& dir, const std::vector<format::Record>& files);

// The names directly inside `dir`, sorted.
std::vector<std::wstring> entriesOf(const std::wstring& dir);

struct Resource {
  std::wstring type;  // "#3" for integer identifiers, else the string
  std::wstring name;
  WORD language = 0;
  std::string data;
};
// Every resource of the exe, loaded as a data file.
std::vector<Resource> resourcesOf(const std::wstring& exe);
std::vector<const Resource*> ofType(const std::vector<Resource>& all, WORD type);
// One resource as the system's lookup finds it (a binary search over the
// sorted tree) in a module loaded as a data file; "(not found)" if absent.
std::string systemResource(HMODULE module, LPCWSTR type, LPCWSTR name);

}  // namespace packertest
