// libFuzzer target: arbitrary bytes taken as a launcher stub and put
// through everything the packer does with one: read the headers and the
// resource tree, plan a launcher with the stub's resources plus new ones,
// seal and write it. The same bytes are first read as a main program, 64-
// or 32-bit, for what a launcher takes over from it: subsystem, icon
// group, version information (which must survive being written again) and
// the manifest's execution level.
//
// The sanitizers catch reads outside the input and the writer's buffers;
// this file checks what they can't. When the writer accepts a stub, its
// output must read back (headers and resources) with exactly the resources
// it was given, carry the right checksum and no certificate table, and be a
// fixed point: rewriting the output with its own resources gives the same
// bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "image/image_checksum.h"
#include "image/image_writer.h"
#include "image/program_facts.h"

namespace {

void fail(const std::string& what) {
  std::fprintf(stderr, "stub image: %s\n", what.c_str());
  std::abort();
}

const unsigned char* bytesOf(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

bool sameResource(const image::ImageResource& a, const image::ImageResource& b) {
  return a.type == b.type && a.name == b.name && a.language == b.language && a.codePage == b.codePage &&
         a.size == b.size && (a.size == 0 || std::equal(a.bytes, a.bytes + a.size, b.bytes));
}

// Writes `stub` with `resources`; false when the writer refuses the stub.
bool write(const image::PeImage& stub, const std::vector<image::ImageResource>& resources, std::string* out) {
  image::ImagePlan plan;
  image::Outcome error;
  if (!image::planImage(stub, resources, &plan, &error)) {
    if (error.ok()) fail("a refusal without a reason");
    return false;
  }
  image::sealImage(&plan);
  if (!image::writeImage(plan, image::appendToString, out)) fail("the sink refused nothing, yet the write failed");
  if (out->size() != plan.fileBytes) fail("written size differs from the planned one");
  return true;
}

bool sameVersion(const image::VersionInfo& a, const image::VersionInfo& b) {
  return a.fileVersion == b.fileVersion && a.productVersion == b.productVersion && a.fileFlagsMask == b.fileFlagsMask &&
         a.fileFlags == b.fileFlags && a.fileOs == b.fileOs && a.fileType == b.fileType &&
         a.fileSubtype == b.fileSubtype && a.fileDateHigh == b.fileDateHigh && a.fileDateLow == b.fileDateLow &&
         a.strings == b.strings;
}

// Everything the packer reads from a main program. None of it may crash
// or run away; version information read from it, written again as the
// launcher's, must read back the same.
void readAsProgram(const std::uint8_t* data, std::size_t size) {
  std::uint16_t subsystem = 0;
  image::readSubsystem(data, size, &subsystem);
  image::PeImage program;
  std::vector<image::ImageResource> resources;
  image::Outcome error;
  if (!image::readPeImage(data, size, &program, &error, image::ImageKinds::kEither) ||
      !image::readResources(program, &resources, &error)) {
    return;
  }
  // The reader copies the icons, as the packer takes them into the
  // launcher, so a group whose icons pass the readers' budgets costs memory
  // here too, and the fuzzer's memory limit makes it a finding.
  std::vector<image::IconImage> icons;
  image::readIconGroup(resources, &icons, &error);
  image::ExecutionLevel level = image::ExecutionLevel::kAsInvoker;
  image::readProgramLevel(resources, &level);
  image::VersionInfo info;
  if (image::readProgramVersion(resources, &info, &error) != image::Presence::kFound) return;
  std::string encoded;
  if (!image::encodeVersionInfo(info, &encoded, &error)) return;  // too large to write: refused, fine
  image::VersionInfo again;
  if (!image::decodeVersionInfo(bytesOf(encoded), encoded.size(), &again, &error)) {
    fail("written version information unreadable: " + image::outcomeText(error));
  }
  if (!sameVersion(info, again)) fail("version information changed by writing it");
}

const std::string kAttached = "VOQ new attached data";
const std::string kNamed = "named";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  readAsProgram(data, size);
  image::PeImage stub;
  image::Outcome error;
  if (!image::readPeImage(data, size, &stub, &error)) return 0;
  std::vector<image::ImageResource> resources;
  if (!image::readResources(stub, &resources, &error)) return 0;
  for (const image::ImageResource& r : resources) {
    if (r.size != 0 && (r.bytes < data || r.bytes + r.size > data + size)) fail("a resource outside the input");
  }

  // What the packer sets: resource 27, and here also a named one.
  image::ImageResource attached, named;
  attached.type = image::ResourceKey::number(image::kTypeRcdata);
  attached.name = image::ResourceKey::number(27);
  attached.bytes = bytesOf(kAttached);
  attached.size = static_cast<std::uint32_t>(kAttached.size());
  named.type.isId = named.name.isId = false;
  named.type.text = u"FUZZ";
  named.name.text = u"NAMED";
  named.bytes = bytesOf(kNamed);
  named.size = static_cast<std::uint32_t>(kNamed.size());
  image::removeResources(&resources, attached.type, attached.name);
  image::removeResources(&resources, named.type, named.name);
  resources.push_back(attached);
  resources.push_back(named);

  std::string out;
  if (!write(stub, resources, &out)) return 0;

  image::PeImage written;
  if (!image::readPeImage(bytesOf(out), out.size(), &written, &error))
    fail("output unreadable: " + image::outcomeText(error));
  std::vector<image::ImageResource> found;
  if (!image::readResources(written, &found, &error))
    fail("output's resources unreadable: " + image::outcomeText(error));
  std::stable_sort(resources.begin(), resources.end(),
                   [](const image::ImageResource& a, const image::ImageResource& b) {
                     return std::tie(a.type, a.name, a.language) < std::tie(b.type, b.name, b.language);
                   });
  if (found.size() != resources.size()) fail("output holds another number of resources");
  for (std::size_t i = 0; i < found.size(); ++i) {
    if (!sameResource(found[i], resources[i])) fail("output's resource " + std::to_string(i) + " differs");
  }
  if (written.checksum !=
      image::imageChecksum(bytesOf(out), out.size(), written.optionalOffset + image::kOptCheckSum)) {
    fail("wrong checksum");
  }
  if (written.directoryCount > image::kDirCertificate && written.directories[image::kDirCertificate].size != 0) {
    fail("a certificate table survived");
  }
  std::string again;
  if (!write(written, found, &again)) fail("the writer refuses its own output");
  if (again != out) fail("rewriting the output changed it");
  return 0;
}
