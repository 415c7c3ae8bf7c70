// ormix-bench-unidentified LAUNCHER OUTPUT: writes LAUNCHER again as OUTPUT
// with the same stub, attached data and settings, but for the identity the
// packer records for the extraction directory's index: a launcher without
// one keeps no index, as a stub built with CMake alone. So the bench can
// time a start with and without the index's writing in the same rounds, on
// the same stub, with nothing else changed (bench/side_by_side.sh, with
// BENCH_BEFORE_UNIDENTIFIED=1).
#include <cstdint>
#include <cstdio>
#include <string>

#include "format/attached_format.h"
#include "format/launcher_settings.h"
#include "image/resource_tree.h"
#include "packer/file_io.h"
#include "packer/launcher_plan.h"
#include "packer/stub_writer.h"
#include "packer/text_forms.h"

// A launcher carries its whole archive, so it may be far larger than any
// stub the packer reads (kMaxStubBytes); the bench's largest is ~150 MB.
constexpr std::uint64_t kMaxLauncherBytes = 4ull << 30;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: ormix-bench-unidentified LAUNCHER OUTPUT\n");
    return 2;
  }
  const std::wstring input = pack::wide(format::utf16FromUtf8(argv[1]));
  const std::wstring output = pack::wide(format::utf16FromUtf8(argv[2]));
  pack::LauncherPlan plan;
  std::string error;
  if (pack::readWholeFile(input, kMaxLauncherBytes, &plan.stub, &error) != pack::WholeRead::kRead ||
      !pack::readLauncherStub(&plan, &error)) {
    std::fprintf(stderr, "cannot read the launcher: %s\n", error.c_str());
    return 1;
  }
  std::string attached;
  format::LauncherSettings settings;
  for (const image::ImageResource& r : plan.resources) {
    if (!r.type.isId || r.type.id != format::kSettingsResourceType || !r.name.isId) continue;
    if (r.name.id == format::kAttachedDataResourceId) attached.assign(reinterpret_cast<const char*>(r.bytes), r.size);
    if (r.name.id == format::kSettingsResourceId) format::decodeSettings(r.bytes, r.size, &settings);
  }
  if (attached.empty()) {
    std::fprintf(stderr, "the launcher carries no attached data\n");
    return 1;
  }
  settings.identified = false;
  // The attached data and the settings go in through the plan; the
  // launcher's own copies leave it.
  image::removeResources(&plan.resources, image::ResourceKey::number(format::kSettingsResourceType),
                         image::ResourceKey::number(format::kAttachedDataResourceId));
  image::removeResources(&plan.resources, image::ResourceKey::number(format::kSettingsResourceType),
                         image::ResourceKey::number(format::kSettingsResourceId));
  plan.settings = format::encodeSettings(settings);
  if (!pack::writeLauncherFile(output, plan, attached, &error)) {
    std::fprintf(stderr, "cannot write %s: %s\n", argv[2], error.c_str());
    return 1;
  }
  return 0;
}
