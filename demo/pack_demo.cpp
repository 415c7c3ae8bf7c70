// ormix-pack-demo: packs the demo application into a launcher, the main
// executable first and every other file of its folder after it, in name
// order. A stand-in for the packer's own command line, kept to the packing
// core so that it can be swapped for it without changing the demo.
//
//   ormix-pack-demo STUB APP_FOLDER MAIN_EXE OUTPUT
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "format/attached_format.h"
#include "packer/attached_writer.h"
#include "packer/stub_writer.h"

namespace {

bool readWhole(const std::wstring& path, std::string* data) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  char buffer[1 << 16];
  DWORD got = 0;
  bool ok = true;
  while ((ok = ReadFile(f, buffer, sizeof buffer, &got, nullptr) != 0) && got > 0) data->append(buffer, got);
  CloseHandle(f);
  return ok;
}

// Every file below `root`, named relative to it with backslashes.
bool collect(const std::wstring& root, const std::wstring& relative, std::vector<pack::Record>* out) {
  const std::wstring folder = relative.empty() ? root : root + L"\\" + relative;
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return false;
  bool ok = true;
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    const std::wstring child = relative.empty() ? name : relative + L"\\" + name;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      ok = collect(root, child, out) && ok;
    } else {
      pack::Record record{std::u16string(child.begin(), child.end()), std::string()};
      if (!readWhole(root + L"\\" + child, &record.contents)) {
        std::fprintf(stderr, "ormix-pack-demo: cannot read %ls\n", child.c_str());
        ok = false;
      }
      out->push_back(record);
    }
  } while (FindNextFileW(h, &found));
  FindClose(h);
  return ok;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: ormix-pack-demo STUB APP_FOLDER MAIN_EXE OUTPUT\n");
    return 64;
  }
  const std::wstring stub = argv[1], folder = argv[2], output = argv[4];
  const std::wstring mainExe = argv[3];
  const std::u16string mainName(mainExe.begin(), mainExe.end());

  std::vector<pack::Record> records;
  if (!collect(folder, L"", &records)) return 1;
  // The launcher runs the first file: the main executable leads, the rest
  // follow in name order so that every pack of the same folder is the same.
  std::sort(records.begin(), records.end(), [&](const pack::Record& a, const pack::Record& b) {
    if ((a.name == mainName) != (b.name == mainName)) return a.name == mainName;
    return a.name < b.name;
  });
  if (records.empty() || records.front().name != mainName) {
    std::fprintf(stderr, "ormix-pack-demo: %ls is not in %ls\n", mainExe.c_str(), folder.c_str());
    return 1;
  }
  std::uint64_t bytes = 0;
  for (const pack::Record& r : records) {
    const fmt::NameProblem problem = fmt::checkName(r.name);
    if (problem != fmt::kNameOk) {
      std::fprintf(stderr, "ormix-pack-demo: %ls: %s\n", std::wstring(r.name.begin(), r.name.end()).c_str(),
                   fmt::describeNameProblem(problem));
      return 1;
    }
    bytes += r.contents.size();
  }

  std::string attached, error;
  if (!pack::buildAttachedData(records, pack::CompressOptions(), &attached, &error) ||
      !pack::writeLauncher(stub, output, attached, &error)) {
    std::fprintf(stderr, "ormix-pack-demo: %s\n", error.c_str());
    return 1;
  }
  for (const pack::Record& r : records) {
    std::printf("  %-24ls %8llu bytes\n", std::wstring(r.name.begin(), r.name.end()).c_str(),
                static_cast<unsigned long long>(r.contents.size()));
  }
  std::printf("  %zu files, %llu bytes, %zu bytes of attached data\n", records.size(),
              static_cast<unsigned long long>(bytes), attached.size());
  return 0;
}
