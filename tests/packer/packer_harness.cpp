// Packer test support (see packer_harness.h).
#include "tests/packer/packer_harness.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "bytes/little_endian.h"
#include "format/attached_format.h"
#include "tests/support/fixtures.h"

using namespace testsupport;

namespace packertest {

// Starts the packer executable as a child process, builds the inputs its tests feed it, and
// inspects what a run leaves behind. Records from sampleApp go through writeApp to disk, runPacker
// hands the command line to the shared process helper, and entriesOf and resourcesOf read the
// results back. Resources are gathered by three nested Windows enumerations (type, name, language)
// that share one result vector, whose address travels through the callbacks' LONG_PTR parameter.
std::wstring packerPath() { return binPath(L"ormix-onefile.exe"); }

RunResult runPacker(const std::vector<std::wstring>& args, DWORD timeoutMs) {
  RunOptions o;
  o.commandLine = commandLineOf(packerPath(), args);
  o.timeoutMs = timeoutMs;
  return runProcess(o);
}

std::vector<format::Record> sampleApp() {
  std::string big;
  // 7919 and 10007 are both prime, so the numbers take 10007 different values before they repeat.
  // The largest product, 19999 * 7919, still fits an int.
  for (int i = 0; i < 20000; ++i) big += "line " + std::to_string(i * 7919 % 10007) + "\n";
  return {{u"app.exe", probeBytes()},
          {u"readme.txt", "packed by the tests\n"},
          {u"data\\config.ini", "[main]\nkey=value\n"},
          {u"data\\empty.bin", ""},
          {u"data\\deep\\deeper\\table.txt", big},
          {u"data\\deep\\\u00e9t\u00e9.txt", "non-ASCII name"}};
}

std::string programFor(std::uint16_t machine) {
  std::string exe = probeBytes();
  const std::uint32_t pe = le::read32(reinterpret_cast<const unsigned char*>(exe.data()) + 0x3C);
  le::write16(reinterpret_cast<unsigned char*>(&exe[pe + 4]), machine);
  return exe;
}

std::string programWithHybridCode(std::uint16_t machine) {
  constexpr std::uint32_t kConfigBytes = 0x140;  // a load configuration of Windows 10's linkers
  constexpr std::uint32_t kChpeField = 200;      // its CHPE metadata pointer
  std::string exe = programFor(machine);
  auto* b = reinterpret_cast<unsigned char*>(&exe[0]);
  auto put32 = [&](std::size_t at, std::uint32_t v) { le::write32(b + at, v); };
  const std::uint32_t pe = le::read32(b + 0x3C);
  const std::uint32_t optional = pe + 24;
  const std::uint32_t section = optional + le::read16(b + pe + 20);  // the first section header
  const std::uint32_t rva = le::read32(b + section + 12);
  const std::uint32_t raw = le::read32(b + section + 20);
  EXPECT_GE(le::read32(b + section + 16), kConfigBytes);
  std::fill(b + raw, b + raw + kConfigBytes, 0);
  put32(raw, kConfigBytes);
  put32(raw + kChpeField, rva + kConfigBytes);  // any address but 0; the high half stays 0
  put32(optional + 112 + 10 * 8, rva);          // data directory 10, the load configuration
  put32(optional + 112 + 10 * 8 + 4, kConfigBytes);
  return exe;
}

void writeApp(const std::wstring& dir, const std::vector<format::Record>& files) {
  CreateDirectoryW(dir.c_str(), nullptr);
  for (const format::Record& f : files) {
    const std::wstring path = dir + L"\\" + std::wstring(f.name.begin(), f.name.end());
    // CreateDirectoryW makes one level at a time, so each backslash after `dir` gives a prefix to
    // create: data, data\deep, then data\deep\deeper. Its result is ignored because an earlier
    // file may have made the folder already.
    for (std::size_t i = dir.size() + 1; i < path.size(); ++i) {
      if (path[i] == L'\\') CreateDirectoryW(path.substr(0, i).c_str(), nullptr);
    }
    ASSERT_TRUE(writeFile(path, f.contents)) << narrow(path);
  }
}

std::vector<std::wstring> entriesOf(const std::wstring& dir) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileW((dir + L"\\*").c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(name);
  } while (FindNextFileW(h, &found));
  FindClose(h);
  std::sort(names.begin(), names.end());
  return names;
}

namespace {
std::wstring nameText(LPCWSTR n) {
  // An integer identifier arrives as a small number in the pointer itself, so this test must come
  // before the text is read; RT_ICON becomes "#3".
  if (IS_INTRESOURCE(n)) return L"#" + std::to_wstring(reinterpret_cast<ULONG_PTR>(n));
  return n;
}

BOOL CALLBACK onLanguage(HMODULE m, LPCWSTR type, LPCWSTR name, WORD language, LONG_PTR param) {
  Resource r;
  r.type = nameText(type);
  r.name = nameText(name);
  r.language = language;
  HRSRC found = FindResourceExW(m, type, name, language);
  if (found != nullptr) {
    const void* bytes = LockResource(LoadResource(m, found));
    if (bytes != nullptr) r.data.assign(static_cast<const char*>(bytes), SizeofResource(m, found));
  }
  reinterpret_cast<std::vector<Resource>*>(param)->push_back(r);
  return TRUE;
}
BOOL CALLBACK onName(HMODULE m, LPCWSTR type, LPWSTR name, LONG_PTR param) {
  EnumResourceLanguagesW(m, type, name, onLanguage, param);
  return TRUE;
}
BOOL CALLBACK onType(HMODULE m, LPWSTR type, LONG_PTR param) {
  EnumResourceNamesW(m, type, onName, param);
  return TRUE;
}
}  // namespace

std::vector<Resource> resourcesOf(const std::wstring& exe) {
  std::vector<Resource> all;
  HMODULE m = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  EXPECT_NE(m, nullptr) << narrow(exe);
  if (m == nullptr) return all;
  EnumResourceTypesW(m, onType, reinterpret_cast<LONG_PTR>(&all));
  // The callbacks copied the bytes into strings, so the results outlive the module.
  FreeLibrary(m);
  return all;
}

// The returned pointers refer into `all`, which must outlive them and not be resized meanwhile.
std::vector<const Resource*> ofType(const std::vector<Resource>& all, WORD type) {
  std::vector<const Resource*> found;
  for (const Resource& r : all) {
    if (r.type == L"#" + std::to_wstring(type)) found.push_back(&r);
  }
  return found;
}

std::string systemResource(HMODULE module, LPCWSTR type, LPCWSTR name) {
  // FindResourceW takes the name before the type, the reverse of this function's own parameters.
  HRSRC found = FindResourceW(module, name, type);
  if (found == nullptr) return "(not found)";
  const void* bytes = LockResource(LoadResource(module, found));
  return bytes != nullptr ? std::string(static_cast<const char*>(bytes), SizeofResource(module, found)) : "";
}

}  // namespace packertest
