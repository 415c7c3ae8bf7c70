// ormix-bench-pack: the benchmark's packing step, over the packer's own
// writer at its shipped settings (level 19, one frame, a 128 MiB window).
//
//   ormix-bench-pack APP_DIR --main NAME --stub STUB -o OUT [--threads N] [--level L]
//
// Every file below APP_DIR becomes a record: NAME first, then the top-level
// files, then the rest, each group in name order.
// Prints "records=N content=B archive=B attached=B read=S compress=S write=S".
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/limits/bare_reader.h"
#include "packer/attached_writer.h"
#include "packer/stub_writer.h"
#include "tests/support/fixtures.h"

int wmain(int argc, wchar_t** argv) {
  std::wstring appDir, mainName, stub, output;
  pack::CompressOptions options;  // the shipped settings
  for (int i = 1; i < argc; ++i) {
    const std::wstring a = argv[i];
    const bool hasValue = i + 1 < argc;
    if (a == L"--main" && hasValue) mainName = argv[++i];
    else if (a == L"--stub" && hasValue) stub = argv[++i];
    else if (a == L"-o" && hasValue) output = argv[++i];
    else if (a == L"--threads" && hasValue) options.threads = _wtoi(argv[++i]);
    else if (a == L"--level" && hasValue) options.level = _wtoi(argv[++i]);
    else appDir = a;
  }
  if (appDir.empty() || mainName.empty() || stub.empty() || output.empty()) {
    std::fprintf(stderr, "usage: ormix-bench-pack APP_DIR --main NAME --stub STUB -o OUT [--threads N] [--level L]\n");
    return 64;
  }

  const std::int64_t start = limits::stamp();
  std::vector<pack::Record> records = testsupport::readTree(appDir);
  const std::u16string first(mainName.begin(), mainName.end());
  std::stable_partition(records.begin(), records.end(), [&](const pack::Record& r) {
    return r.name.find(u'\\') == std::u16string::npos;
  });
  std::stable_partition(records.begin(), records.end(), [&](const pack::Record& r) { return r.name == first; });
  if (records.empty() || records[0].name != first) {
    std::fprintf(stderr, "ormix-bench-pack: %ls is not in %ls\n", mainName.c_str(), appDir.c_str());
    return 1;
  }
  const std::size_t recordCount = records.size();
  std::uint64_t content = 0;
  for (const pack::Record& r : records) content += r.contents.size();
  const std::string archive = pack::buildArchive(records);
  records.clear();
  records.shrink_to_fit();
  const double readSeconds = limits::secondsSince(start);

  const std::int64_t compressStart = limits::stamp();
  std::string frames, error;
  if (!pack::compressArchive(archive, options, &frames, &error)) {
    std::fprintf(stderr, "ormix-bench-pack: %s\n", error.c_str());
    return 1;
  }
  const double compressSeconds = limits::secondsSince(compressStart);

  const std::int64_t writeStart = limits::stamp();
  const std::string attached = pack::wrapAttachedData(frames, options.trailer);
  if (!pack::writeLauncher(stub, output, attached, &error)) {
    std::fprintf(stderr, "ormix-bench-pack: %s\n", error.c_str());
    return 1;
  }
  const double writeSeconds = limits::secondsSince(writeStart);
  std::printf("records=%zu content=%llu archive=%zu attached=%zu read=%.3f compress=%.3f write=%.3f\n",
              recordCount,
              static_cast<unsigned long long>(content), archive.size(), attached.size(), readSeconds,
              compressSeconds, writeSeconds);
  return 0;
}
