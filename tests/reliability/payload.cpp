// Reliability fixtures (see payload.h).
#include "tests/reliability/payload.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <map>

#include "format/record_writer.h"
#include "format/attached_format.h"
#include "tests/support/fixtures.h"

namespace reliability {

namespace {

// A fixed xorshift generator: the payload must be the same on every run so
// that a printed seed replays the same kill points over the same bytes.
struct Bytes {
  std::uint64_t state;
  std::uint64_t next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  }
  std::string random(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(next() >> 56);
    return s;
  }
  std::string text(std::size_t n) {
    static const char* const kWords[] = {"launcher ",  "extract ",  "record ", "checksum ",
                                         "directory ", "child\r\n", "stream ", "frame "};
    std::string s;
    while (s.size() < n) s += kWords[next() % 8];
    s.resize(n);
    return s;
  }
};

// Widens each char on its own, which is right for ASCII names alone.
std::u16string u16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

}  // namespace

const std::vector<format::Record>& payload() {
  // Built on the first call and kept, so later calls return the same object. The records share one
  // generator: adding, resizing or moving one changes the bytes of those drawn after it.
  static const std::vector<format::Record> records = [] {
    Bytes gen{0x9E3779B97F4A7C15ull};
    std::vector<format::Record> r;
    r.push_back({u"app.exe", testsupport::readFile(testsupport::binPath(L"ormix-checking-child.exe"))});
    r.push_back({u"lib\\core.dll", gen.random(1536 * 1024)});
    r.push_back({u"lib\\render.dll", gen.random(900 * 1024)});
    r.push_back({u"lib\\strings.dll", gen.text(400 * 1024)});
    for (int i = 0; i < 12; ++i) {
      char name[64];
      std::snprintf(name, sizeof name, "data\\textures\\t%02d.bin", i);
      // The size is drawn before the contents, from 48 KiB up to one byte short of 368 KiB.
      r.push_back({u16(name), gen.random(48 * 1024 + gen.next() % (320 * 1024))});
    }
    for (int i = 0; i < 8; ++i) {
      char name[64];
      std::snprintf(name, sizeof name, "data\\text\\s%02d.txt", i);
      r.push_back({u16(name), gen.text(8 * 1024 + gen.next() % (256 * 1024))});
    }
    r.push_back({u"data\\empty.txt", ""});
    // This record fills one chunk exactly; the next one spills a single byte into a second chunk.
    r.push_back({u"data\\one_chunk.bin", gen.random(format::kChunkBytes)});
    r.push_back({u"data\\chunk_and_one.bin", gen.random(format::kChunkBytes + 1)});
    r.push_back({u"docs\\readme.txt", gen.text(3000)});
    r.push_back({u"deep\\a\\b\\c\\d\\leaf.bin", gen.random(70000)});
    r.push_back({u"plugins\\audio.dll", gen.random(600 * 1024)});
    r.push_back({u"plugins\\video.dll", gen.text(250 * 1024) + gen.random(250 * 1024)});
    r.push_back({u"data\\last.pak", gen.random(1024 * 1024)});
    return r;
  }();
  return records;
}

std::uint64_t payloadBytes(const std::vector<format::Record>& records) {
  std::uint64_t total = 0;
  for (const auto& r : records) total += r.contents.size();
  return total;
}

std::string manifestOf(const std::vector<format::Record>& records) {
  std::string m;
  for (const auto& r : records) {
    char head[64];
    // The longest head is 8 hex digits, a space, 20 decimal digits and a space, 30 characters, so
    // 64 is enough. The name is appended outside the buffer because its length has no such bound.
    std::snprintf(head, sizeof head, "%08lx %llu ",
                  static_cast<unsigned long>(format::checksumOf(r.contents.data(), r.contents.size())),
                  static_cast<unsigned long long>(r.contents.size()));
    m += head + format::utf8FromUtf16(r.name) + "\n";
  }
  return m;
}

std::wstring cacheDir(const std::wstring& launcherDir) { return launcherDir + L"\\cache"; }

std::wstring makeCacheLauncher(const std::wstring& dir, const std::vector<format::Record>& records,
                               std::uint64_t groupBytes) {
  const std::wstring stub = testsupport::binPath(L"ormix-reliability-launcher.exe");
  if (groupBytes == 0) return testsupport::makeLauncherFromRecords(dir, L"app.exe", records, stub);
  format::CompressOptions options;
  options.level = 3;
  options.groupBytes = groupBytes;
  std::string attached, error;
  if (!format::buildAttachedData(records, options, &attached, &error)) {
    std::fprintf(stderr, "cannot pack the payload: %s\n", error.c_str());
    return std::wstring();
  }
  return testsupport::makeLauncher(dir, L"app.exe", attached, stub);
}

std::string treeDifference(const std::wstring& dir, const std::vector<format::Record>& records) {
  std::map<std::u16string, const std::string*> expected;
  for (const auto& r : records) expected[r.name] = &r.contents;
  std::string diff;
  int reported = 0;
  auto note = [&](const std::u16string& name, const std::string& what) {
    if (++reported <= 8) diff += format::utf8FromUtf16(name) + ": " + what + "; ";
  };
  for (const auto& found : testsupport::readAppTree(dir)) {
    auto it = expected.find(found.name);
    if (it == expected.end()) {
      note(found.name, "not in the payload");
      continue;
    }
    if (found.contents.size() != it->second->size()) {
      note(found.name, "size " + std::to_string(found.contents.size()) + " of " + std::to_string(it->second->size()));
    } else if (found.contents != *it->second) {
      note(found.name, "same size, different bytes");
    }
    expected.erase(it);
  }
  for (const auto& missing : expected) note(missing.first, "missing");
  if (reported > 8) diff += std::to_string(reported - 8) + " more";
  return diff;
}

std::uint64_t bytesOnDisk(const std::wstring& dir) {
  std::uint64_t total = 0;
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileExW((dir + L"\\*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (h == INVALID_HANDLE_VALUE) return 0;
  do {
    if (found.cFileName[0] == L'.' &&
        (found.cFileName[1] == 0 || (found.cFileName[1] == L'.' && found.cFileName[2] == 0))) {
      continue;
    }
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      total += bytesOnDisk(dir + L"\\" + found.cFileName);
    } else {
      total += (static_cast<std::uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
    }
  } while (FindNextFileW(h, &found));
  FindClose(h);
  return total;
}

}  // namespace reliability
