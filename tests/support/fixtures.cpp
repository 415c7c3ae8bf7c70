// Test fixtures (see fixtures.h).
#include "tests/support/fixtures.h"

#include <windows.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "format/attached_format.h"
#include "format/dir_index.h"
#include "packer/stub_writer.h"
#include "tests/support/stub_bytes.h"

namespace testsupport {

// Gives tests their paths, scratch directories, file access and ready-made launchers. Program
// paths start from the directory of the running test. makeLauncherFromRecords compresses its
// records and passes them to makeLauncher, which has the packer's writer join them to a stub. The
// file helpers report failure through empty, false or zero results, while the launcher helpers
// record a test failure and still return the path.
std::wstring widen(const std::string& utf8) {
  const std::u16string u = format::utf16FromUtf8(utf8);
  return std::wstring(u.begin(), u.end());
}

std::string narrow(const std::wstring& wide) { return format::utf8FromUtf16(std::u16string(wide.begin(), wide.end())); }

std::wstring binDir() {
  wchar_t path[MAX_PATH * 4];
  GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
  std::wstring p(path);
  // Cuts the last backslash too: C:\out\tests.exe gives C:\out, which is why binPath adds one.
  return p.substr(0, p.find_last_of(L'\\'));
}

std::wstring binPath(const std::wstring& name) { return binDir() + L"\\" + name; }
std::wstring stubPath() { return binPath(L"ormix-launcher.exe"); }
std::wstring probePath() { return binPath(L"ormix-probe.exe"); }

std::string stubBytes() {
  bool ok = false;
  std::string bytes = readFile(stubPath(), &ok);
  if (!ok) ADD_FAILURE() << "cannot read the stub " << narrow(stubPath());
  return bytes;
}

std::uint32_t silentAbortStatus() { return IsProcessorFeaturePresent(PF_FASTFAIL_AVAILABLE) ? 0xC0000409u : 3u; }

std::wstring freshDir(const std::wstring& tag) {
  static int counter = 0;
  wchar_t temp[MAX_PATH + 1];
  GetTempPathW(MAX_PATH + 1, temp);
  std::wstring base = std::wstring(temp) + L"ormix-tests";
  CreateDirectoryW(base.c_str(), nullptr);
  std::wstring dir =
      base + L"\\" + tag + L"-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter);
  removeTree(dir);
  CreateDirectoryW(dir.c_str(), nullptr);
  return dir;
}

// Works depth first, because RemoveDirectoryW takes only empty directories. A missing directory is
// no error: the search finds nothing and the last call has no effect.
void removeTree(const std::wstring& dir) {
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileW((dir + L"\\*").c_str(), &found);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = found.cFileName;
      // Following these two entries would recurse into the same directory again or climb to its
      // parent.
      if (name == L"." || name == L"..") continue;
      const std::wstring path = dir + L"\\" + name;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        removeTree(path);
      } else {
        // DeleteFileW refuses read-only files, so the attribute is cleared first.
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(path.c_str());
      }
    } while (FindNextFileW(h, &found));
    // An open search handle keeps the directory in use, so it is closed before the directory is
    // removed.
    FindClose(h);
  }
  RemoveDirectoryW(dir.c_str());
}

std::string readFile(const std::wstring& path, bool* ok) {
  std::string data;
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (ok) *ok = f != INVALID_HANDLE_VALUE;
  if (f == INVALID_HANDLE_VALUE) return data;
  char buffer[1 << 16];
  DWORD got = 0;
  while (ReadFile(f, buffer, sizeof buffer, &got, nullptr) && got > 0) data.append(buffer, got);
  CloseHandle(f);
  return data;
}

bool writeFile(const std::wstring& path, const std::string& data) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = data.empty() || (WriteFile(f, data.data(), static_cast<DWORD>(data.size()), &written, nullptr) &&
                                   written == data.size());
  CloseHandle(f);
  return ok;
}

bool fileExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::uint64_t lastWriteTime(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  return (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
}

namespace {
// `rel` is empty at the root, so names come out as a.txt and sub\b.txt, with no leading backslash.
// Only files are recorded, so an empty directory leaves no trace in the result.
void collect(const std::wstring& root, const std::wstring& rel, std::vector<format::Record>* out) {
  WIN32_FIND_DATAW found;
  const std::wstring dir = rel.empty() ? root : root + L"\\" + rel;
  HANDLE h = FindFirstFileW((dir + L"\\*").c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    const std::wstring childRel = rel.empty() ? name : rel + L"\\" + name;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      collect(root, childRel, out);
    } else {
      out->push_back({std::u16string(childRel.begin(), childRel.end()), readFile(root + L"\\" + childRel)});
    }
  } while (FindNextFileW(h, &found));
  FindClose(h);
}
}  // namespace

std::vector<format::Record> readTree(const std::wstring& dir) {
  std::vector<format::Record> records;
  collect(dir, L"", &records);
  // The order of a directory search depends on the file system; sorting makes the list comparable.
  // Names compare by UTF-16 unit, so "B" comes before "a".
  std::sort(records.begin(), records.end(),
            [](const format::Record& a, const format::Record& b) { return a.name < b.name; });
  return records;
}

std::vector<format::Record> readAppTree(const std::wstring& dir) {
  std::vector<format::Record> records = readTree(dir);
  records.erase(std::remove_if(records.begin(), records.end(),
                               [](const format::Record& r) { return r.name == format::kIndexName; }),
                records.end());
  return records;
}

std::string probeBytes() {
  // The file is read on the first call only; later calls return copies of the kept bytes.
  static std::string bytes = readFile(probePath());
  return bytes;
}

std::wstring makeLauncher(const std::wstring& dir, const std::wstring& exeName, const std::string& attached,
                          const std::wstring& stub) {
  const std::wstring out = dir + L"\\" + exeName;
  std::string error;
  const bool ok = pack::writeLauncher(stub.empty() ? stubPath() : stub, out, attached, &error);
  EXPECT_TRUE(ok) << error;
  return out;
}

std::wstring makeLauncherFromRecords(const std::wstring& dir, const std::wstring& exeName,
                                     const std::vector<format::Record>& records, const std::wstring& stub) {
  std::string attached, error;
  format::CompressOptions options;
  options.level = 3;
  const bool ok = format::buildAttachedData(records, options, &attached, &error);
  EXPECT_TRUE(ok) << error;
  return makeLauncher(dir, exeName, attached, stub);
}

}  // namespace testsupport
