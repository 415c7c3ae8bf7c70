// Test fixtures: where the built programs are, scratch directories, files,
// and launchers made from records with the packer's own writer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "format/record_writer.h"

namespace testsupport {

// The directory holding the built programs (the tests live beside them).
std::wstring binDir();
std::wstring binPath(const std::wstring& name);  // binDir() + "\" + name
std::wstring stubPath();                         // the default launcher stub, ormix-launcher.exe
std::wstring probePath();                        // the child probe, ormix-probe.exe

// How the launcher's silent abort ends a process on this system: with
// fail-fast's STATUS_STACK_BUFFER_OVERRUN (0xC0000409) where the system
// reports fail-fast available, else with the run time's abort status 3 (Wine
// for ARM64 reports it unavailable). Each test leg sees one of the two.
std::uint32_t silentAbortStatus();

// A fresh, empty directory under the system's temp folder, unique to this
// process and call: <temp>\ormix-tests\<tag>-<pid>-<n>.
std::wstring freshDir(const std::wstring& tag);
void removeTree(const std::wstring& dir);

std::string readFile(const std::wstring& path, bool* ok = nullptr);
bool writeFile(const std::wstring& path, const std::string& data);
bool fileExists(const std::wstring& path);
std::uint64_t lastWriteTime(const std::wstring& path);

// Every regular file below `dir`, as backslash-separated relative names
// mapped to contents, sorted by name.
std::vector<format::Record> readTree(const std::wstring& dir);
// The same without the index a launcher keeps at the top of its extraction
// folder (format/dir_index.h): the application's files as unpacked.
std::vector<format::Record> readAppTree(const std::wstring& dir);

// The probe's bytes, to serve as an archive's first record.
std::string probeBytes();

// `stub` (default: the launcher stub) copied to `dir`\`exeName` with the
// given attached data as resource 27. Fails the current test on error.
std::wstring makeLauncher(const std::wstring& dir, const std::wstring& exeName, const std::string& attached,
                          const std::wstring& stub = L"");
// The same, from records compressed with default options.
std::wstring makeLauncherFromRecords(const std::wstring& dir, const std::wstring& exeName,
                                     const std::vector<format::Record>& records, const std::wstring& stub = L"");

std::wstring widen(const std::string& utf8);
std::string narrow(const std::wstring& wide);

}  // namespace testsupport
