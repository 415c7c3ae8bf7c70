// Seed images for the stub-image fuzzer (see stub_seeds.h).
#include "fuzz/stub_seeds.h"

#include <cstring>

#include "image/byte_fields.h"
#include "image/image_writer.h"
#include "image/version_info.h"

namespace stubseeds {

namespace {
using namespace image;

// A small image: 512-byte file alignment keeps the seeds a few KiB.
constexpr std::uint32_t kFileAlign = 512;
// Section i, counted from 0, is loaded at (i + 1) * 4096 and stored at file offset (i + 1) * 512;
// the first unit of each belongs to the headers.
constexpr std::uint32_t kSectionAlign = 4096;
constexpr std::uint32_t kPeOffset = 64;
// Covers the full directory array, so the section headers start right behind it.
constexpr std::uint16_t kOptionalBytes = kOptDirectories + kMaxDirectories * kDirectoryBytes;

// Longer bytes would run over the next section's block in the file, as each section gets exactly
// one.
struct SectionSpec {
  const char* name;
  std::uint32_t characteristics;
  std::string bytes;  // at most kFileAlign
};

// Fills a zeroed string in place, so fields not written stay 0. Three sections give 512 * 4 = 2048
// bytes. The two directories are taken as given: the caller must work out their load addresses
// from the order of `sections`.
std::string buildImage(const std::vector<SectionSpec>& sections, Directory resources, Directory relocations) {
  std::string f(kFileAlign * (1 + sections.size()), '\0');
  // These pointers stay good only while `f` keeps its size; nothing below changes its length.
  auto at = [&f](std::size_t offset) { return reinterpret_cast<unsigned char*>(&f[offset]); };
  f[0] = 'M';
  f[1] = 'Z';
  le::write32(at(kPeOffsetField), kPeOffset);
  std::memcpy(at(kPeOffset), "PE\0\0", 4);
  const std::size_t coff = kPeOffset + kSignatureBytes;
  le::write16(at(coff + kCoffMachine), kMachineAmd64);
  le::write16(at(coff + kCoffSectionCount), static_cast<std::uint16_t>(sections.size()));
  le::write16(at(coff + kCoffOptionalHeaderSize), kOptionalBytes);
  le::write16(at(coff + kCoffCharacteristics), 0x0022);  // executable, large address aware
  const std::size_t opt = coff + kCoffHeaderBytes;
  le::write16(at(opt + kOptMagic), kPe32PlusMagic);
  le::write32(at(opt + 16), kSectionAlign);  // entry point: the first section
  le::write32(at(opt + 24), 0x40000000u);    // image base 0x140000000
  // The high half of the 64-bit image base, little-endian: 1 above 0x40000000 makes 0x140000000.
  le::write32(at(opt + 28), 0x00000001u);
  le::write32(at(opt + kOptSectionAlignment), kSectionAlign);
  le::write32(at(opt + kOptFileAlignment), kFileAlign);
  le::write16(at(opt + 48), 6);  // subsystem version 6.0
  // One page for the headers and one for each section, since no section's bytes exceed a page:
  // three sections give 16384.
  le::write32(at(opt + kOptSizeOfImage), kSectionAlign * static_cast<std::uint32_t>(1 + sections.size()));
  le::write32(at(opt + kOptSizeOfHeaders), kFileAlign);
  le::write16(at(opt + kOptSubsystem), 2);  // GUI
  le::write32(at(opt + kOptDirectoryCount), kMaxDirectories);
  le::write32(at(opt + kOptDirectories + kDirResource * kDirectoryBytes), resources.address);
  le::write32(at(opt + kOptDirectories + kDirResource * kDirectoryBytes + 4), resources.size);
  le::write32(at(opt + kOptDirectories + kDirBaseRelocation * kDirectoryBytes), relocations.address);
  le::write32(at(opt + kOptDirectories + kDirBaseRelocation * kDirectoryBytes + 4), relocations.size);
  for (std::size_t i = 0; i < sections.size(); ++i) {
    unsigned char* h = at(opt + kOptionalBytes + i * kSectionHeaderBytes);
    // Copied without a terminator into the 8-byte name field, which is already zero; a longer name
    // would spill into the virtual size behind it.
    std::memcpy(h, sections[i].name, std::strlen(sections[i].name));
    le::write32(h + kSecVirtualSize, static_cast<std::uint32_t>(sections[i].bytes.size()));
    le::write32(h + kSecVirtualAddress, kSectionAlign * static_cast<std::uint32_t>(i + 1));
    le::write32(h + kSecRawSize, kFileAlign);
    le::write32(h + kSecRawPointer, kFileAlign * static_cast<std::uint32_t>(i + 1));
    le::write32(h + kSecCharacteristics, sections[i].characteristics);
    // Replaces as many bytes as it inserts, so the rest of the block stays zero padding and later
    // sections keep their offsets.
    f.replace(kFileAlign * (i + 1), sections[i].bytes.size(), sections[i].bytes);
  }
  return f;
}

// Code with a 64-bit address in it, and the relocation block that patches it.
std::string code() {
  // Filled with one-byte x86 return instructions, so the entry point at offset 0 returns at once.
  // Bytes 16 to 23 hold 0x140001000, the image base plus 4096, which is this section's own load
  // address.
  std::string c(32, '\xC3');
  std::memcpy(&c[16], "\x00\x10\x00\x40\x01\x00\x00\x00", 8);
  return c;
}
// Page address (4 bytes), block size (4), one entry (2) and 2 bytes of padding make the 12 that
// the size field and the caller's directory both state. The entry's top four bits, 0xA, are the
// 64-bit type and the low twelve, 0x010, the offset in the page, so it patches address 4096 + 16,
// where code() puts its pointer. Moving either means changing both.
std::string relocationBlock() {
  std::string b(12, '\0');
  le::write32(reinterpret_cast<unsigned char*>(&b[0]), kSectionAlign);
  le::write32(reinterpret_cast<unsigned char*>(&b[4]), 12);
  le::write16(reinterpret_cast<unsigned char*>(&b[8]), 0xA010);  // a 64-bit address at offset 16
  return b;
}

std::string emptyTree() { return std::string(kResDirectoryBytes, '\0'); }

ResourceKey text(const std::u16string& s) {
  ResourceKey k;
  k.isId = false;
  k.text = s;
  return k;
}

// Takes the steps in the order the fuzz target does: read, plan, seal, write. A refusal by the
// reader or the planner leaves its reason in `error` and `out` untouched.
bool rewrite(const std::string& stub, const std::vector<ImageResource>& resources, std::string* out,
             std::string* error) {
  PeImage pe;
  ImagePlan plan;
  Outcome refused;
  if (!readPeImage(reinterpret_cast<const unsigned char*>(stub.data()), stub.size(), &pe, &refused) ||
      !planImage(pe, resources, &plan, &refused)) {
    *error = outcomeText(refused);
    return false;
  }
  sealImage(&plan);
  out->clear();
  return writeImage(plan, appendToString, out);
}
}  // namespace

// Builds two bare images, writes both again with the same launcher resources, and derives the
// signed seed from the first result. `out` is assigned only at the end, so a failure leaves it as
// it was.
bool makeStubSeeds(std::vector<StubSeed>* out, std::string* error) {
  const std::string tree = emptyTree();
  // The directory addresses follow the section order: .rsrc is second, at 8192, and .reloc third,
  // at 12288. Here a section lies behind the resources, while in the next image nothing does.
  const std::string withRelocations = buildImage(
      {{".text", 0x60000020, code()}, {".rsrc", 0x40000040, tree}, {".reloc", 0x42000040, relocationBlock()}},
      {2 * kSectionAlign, kResDirectoryBytes}, {3 * kSectionAlign, 12});
  const std::string resourcesLast = buildImage({{".text", 0x60000020, code()}, {".rsrc", 0x40000040, tree}},
                                               {2 * kSectionAlign, kResDirectoryBytes}, {});

  // The 8-byte PNG signature and 5 bytes of text, 13 in all; there is no picture behind it.
  const std::string icon = "\x89PNG\r\n\x1a\n icon";
  // The icon group: one 16x16 32-bpp entry naming icon 1 and its size.
  std::string group = std::string("\0\0\1\0\1\0\x10\x10\0\0\1\0\x20\0\0\0\0\0\1\0", 20);
  // The group has a 6-byte header, and the size field sits 8 bytes into the entry, hence offset
  // 14.
  le::write32(reinterpret_cast<unsigned char*>(&group[14]), static_cast<std::uint32_t>(icon.size()));
  const std::string manifest =
      "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\"><asmv3:trustInfo><security>"
      "<requestedPrivileges><requestedExecutionLevel level=\"asInvoker\"/></requestedPrivileges></security>"
      "</asmv3:trustInfo></assembly>";
  VersionInfo info;
  info.fileVersion.part[0] = 1;
  info.productVersion.part[1] = 2;
  info.strings = {{u"CompanyName", u"Seed Works"}, {u"ProductVersion", u"1.2-seed"}};
  std::string version;
  Outcome refused;
  if (!encodeVersionInfo(info, &version, &refused)) {
    *error = outcomeText(refused);
    return false;
  }
  // The archive header and zstd's frame magic, 0xFD2FB528 in little-endian order, with no frame
  // behind them.
  const std::string attached = "VOQ\x28\xb5\x2f\xfd";
  const std::string named = "a resource with names for its type and name";
  // An ImageResource refers to its contents by pointer and size, so the strings named here have to
  // outlive both rewrites.
  const std::vector<ImageResource> launcher = {
      neutralResource(ResourceKey::number(kTypeIcon), ResourceKey::number(1), icon),
      neutralResource(ResourceKey::number(kTypeGroupIcon), ResourceKey::number(1), group),
      neutralResource(ResourceKey::number(kTypeManifest), ResourceKey::number(1), manifest),
      neutralResource(ResourceKey::number(kTypeVersion), ResourceKey::number(1), version),
      neutralResource(ResourceKey::number(kTypeRcdata), ResourceKey::number(27), attached),
      neutralResource(text(u"SEED"), text(u"NAMED"), named)};

  StubSeed reloc{"stub-relocations-behind", ""}, last{"stub-resources-last", ""};
  if (!rewrite(withRelocations, launcher, &reloc.image, error) ||
      !rewrite(resourcesLast, launcher, &last.image, error)) {
    return false;
  }
  // The first one again as a signing tool leaves it: a certificate table
  // after the image, 8-byte aligned, located by file offset.
  StubSeed signedSeed{"stub-signed", reloc.image};
  // Taken before the table is appended, because the old end of the file is the table's offset.
  const std::uint32_t at = static_cast<std::uint32_t>(signedSeed.image.size());
  // Length 16, then revision 0x0200 and type 2 packed into one 32-bit write, then 8 filler bytes
  // that are no real signature.
  std::string table(16, '\x33');
  le::write32(reinterpret_cast<unsigned char*>(&table[0]), 16);
  le::write32(reinterpret_cast<unsigned char*>(&table[4]), 0x00020200);
  signedSeed.image += table;
  PeImage pe;
  if (!readPeImage(reinterpret_cast<const unsigned char*>(signedSeed.image.data()), signedSeed.image.size(), &pe,
                   &refused)) {
    *error = outcomeText(refused);
    return false;
  }
  // Computed after the append, which may move the string's storage and would leave an earlier
  // pointer dangling.
  unsigned char* entry = reinterpret_cast<unsigned char*>(
      &signedSeed.image[pe.optionalOffset + kOptDirectories + kDirCertificate * kDirectoryBytes]);
  le::write32(entry, at);
  le::write32(entry + 4, static_cast<std::uint32_t>(table.size()));

  // The first seed is the bare image, never passed through the writer. stub_regression expects at
  // least four seeds.
  out->assign({{"stub-empty-tree", withRelocations}, reloc, last, signedSeed});
  return true;
}

}  // namespace stubseeds
