// The image writer on the real launcher stub: the launchers it writes are
// read back through the system's own resource and checksum functions and
// run; everything but the resources (and the relocations behind them)
// stays where the stub had it; and a certificate table goes. (Its refusals
// are in image_refusal_test.cpp.)
#include <windows.h>
#include <imagehlp.h>

#include <gtest/gtest.h>

#include <cstring>

#include "format/attached_format.h"
#include "image/byte_fields.h"
#include "image/image_writer.h"
#include "format/record_writer.h"
#include "packer/icon_file.h"
#include "packer/spec_slot_writer.h"
#include "tests/packer/packer_harness.h"
#include "tests/support/fixtures.h"
#include "tests/support/image_bytes.h"
#include "tests/support/process.h"

using namespace testsupport;

namespace {

std::vector<image::ImageResource> resourcesOf(const image::PeImage& pe) {
  std::vector<image::ImageResource> all;
  image::Outcome error;
  EXPECT_TRUE(image::readResources(pe, &all, &error)) << image::outcomeText(error);
  return all;
}

// Plans, seals and writes the image; false with `error` when refused.
bool writeImageBytes(const std::string& stub, const std::vector<image::ImageResource>& resources, std::string* out,
                     std::string* error, std::uint32_t* certificateBytes = nullptr) {
  image::PeImage pe;
  image::ImagePlan plan;
  image::Outcome refused;
  if (!image::readPeImage(bytesOf(stub), stub.size(), &pe, &refused) ||
      !image::planImage(pe, resources, &plan, &refused)) {
    *error = image::outcomeText(refused);
    return false;
  }
  image::sealImage(&plan);
  out->clear();
  EXPECT_TRUE(image::writeImage(plan, image::appendToString, out));
  EXPECT_EQ(out->size(), plan.fileBytes);
  if (certificateBytes != nullptr) *certificateBytes = plan.certificateBytes;
  return true;
}

// The stub's own resources plus resource 27.
std::vector<image::ImageResource> withAttachedData(const std::string& stub, const std::string& attached) {
  std::vector<image::ImageResource> all = resourcesOf(parseImage(stub));
  all.push_back(image::neutralResource(image::kTypeRcdata, 27, attached));
  return all;
}

std::string stubWithSpec(const std::wstring& spec) {
  std::string stub = readFile(stubPath());
  std::size_t slot = 0;
  unsigned char* bytes = reinterpret_cast<unsigned char*>(&stub[0]);
  EXPECT_EQ(pack::findSpecSlot(bytes, stub.size(), &slot), format::kOk);
  pack::writeSpecSlot(bytes, slot, std::u16string(spec.begin(), spec.end()));
  return stub;
}

// Attached data with a single record, probe.exe, which is the program the launcher is to unpack
// and start.
std::string attachedProbe() {
  std::string attached, error;
  format::CompressOptions options;
  options.level = 1;
  EXPECT_TRUE(format::buildAttachedData({{u"probe.exe", probeBytes()}}, options, &attached, &error)) << error;
  return attached;
}

TEST(ImageWriter, LaunchersReadBackThroughTheSystemAndRun) {
  const std::wstring dir = freshDir(L"image-written");
  const std::string attached = attachedProbe();
  std::string noArchive(100001, '\0');  // odd-sized, and no attached data the launcher knows
  for (std::size_t i = 0; i < noArchive.size(); ++i) noArchive[i] = static_cast<char>(i * 7);
  std::vector<image::IconImage> icons;
  std::string why;
  ASSERT_TRUE(pack::parseIconFile(packertest::twoImageIcon(), &icons, &why)) << why;
  const std::string group = image::buildIconGroup(icons);

  const struct {
    const wchar_t* name;
    const std::string& data;
    bool newIcon;
    const wchar_t* spec;  // below the test's folder
    std::uint32_t exitCode;
  } cases[] = {
      {L"plain.exe", attached, false, L"unpacked", 0x2A},
      {L"icon.exe", attached, true, L"other", 0x2A},
      {L"no-archive.exe", noArchive, true, L"unused", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(narrow(c.name));
    const std::wstring target = dir + L"\\" + c.spec;
    const std::string stub = stubWithSpec(target);
    std::vector<image::ImageResource> resources = withAttachedData(stub, c.data);
    const image::ImageResource stubGroup =
        *image::findResource(resources, image::ResourceKey::number(image::kTypeGroupIcon));
    if (c.newIcon) {
      image::removeResources(&resources, image::ResourceKey::number(image::kTypeIcon));
      image::removeResources(&resources, image::ResourceKey::number(image::kTypeGroupIcon));
      for (std::size_t i = 0; i < icons.size(); ++i) {
        resources.push_back(image::neutralResource(image::kTypeIcon, static_cast<std::uint16_t>(i + 1), icons[i].data));
      }
      resources.push_back(image::neutralResource(image::kTypeGroupIcon, stubGroup.name.id, group));
    }
    std::string out, error;
    ASSERT_TRUE(writeImageBytes(stub, resources, &out, &error)) << error;
    const std::wstring exe = dir + L"\\" + c.name;
    ASSERT_TRUE(writeFile(exe, out));

    // Every resource through the system's lookup, which searches the sorted
    // tree: resource 27, the manifest, the icon group and each icon it names.
    HMODULE module = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module, nullptr) << GetLastError();
    EXPECT_TRUE(packertest::systemResource(module, RT_RCDATA, MAKEINTRESOURCEW(27)) == c.data);
    const image::ImageResource* manifest =
        image::findResource(resourcesOf(parseImage(stub)), image::ResourceKey::number(image::kTypeManifest));
    ASSERT_NE(manifest, nullptr);
    EXPECT_EQ(packertest::systemResource(module, RT_MANIFEST, MAKEINTRESOURCEW(1)),
              std::string(reinterpret_cast<const char*>(manifest->bytes), manifest->size));
    const std::string groupRead =
        packertest::systemResource(module, RT_GROUP_ICON, MAKEINTRESOURCEW(stubGroup.name.id));
    const std::string stubGroupBytes(reinterpret_cast<const char*>(stubGroup.bytes), stubGroup.size);
    EXPECT_EQ(groupRead, c.newIcon ? group : stubGroupBytes);
    const std::uint16_t count = le::read16(bytesOf(groupRead) + 4);
    for (std::uint16_t i = 0; i < count; ++i) {
      const std::uint16_t id = le::read16(bytesOf(groupRead) + 6 + 14 * i + 12);
      const std::string icon = packertest::systemResource(module, RT_ICON, MAKEINTRESOURCEW(id));
      EXPECT_EQ(icon.size(), le::read32(bytesOf(groupRead) + 6 + 14 * i + 8)) << "icon " << id;
      if (c.newIcon) {
        EXPECT_EQ(icon, icons[i].data) << "icon " << id;
      }
    }
    FreeLibrary(module);
    // Nothing more, nothing twice, every one language neutral.
    const std::vector<packertest::Resource> listed = packertest::resourcesOf(exe);
    EXPECT_EQ(listed.size(), resources.size());
    for (const packertest::Resource& r : listed) EXPECT_EQ(r.language, 0) << narrow(r.type + L" " + r.name);

    // The header's checksum is the one the system computes for the file.
    DWORD stored = 0, computed = 0;
    ASSERT_EQ(MapFileAndCheckSumW(exe.c_str(), &stored, &computed), static_cast<DWORD>(CHECKSUM_SUCCESS));
    EXPECT_EQ(stored, computed);
    EXPECT_NE(stored, parseImage(stub).checksum);

    // The loader takes the image, and the launcher finds its attached data.
    RunOptions o;
    o.commandLine = commandLineOf(exe, {});
    o.setEnv = {{L"PROBE_EXIT", L"42"}};
    const RunResult r = runProcess(o);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
    if (c.exitCode == 2) {
      EXPECT_NE(r.out.find("couldn't find attached data header"), std::string::npos) << r.out;
    } else {
      EXPECT_TRUE(fileExists(target + L"\\probe.exe"));
    }
  }
}

// Headers and section table as the system's structures see them.
struct Headers {
  // Both pointers lead into the string given to headersOf, so they hold only as long as that
  // string lives and is not resized.
  const IMAGE_NT_HEADERS64* nt;
  const IMAGE_SECTION_HEADER* sections;
};
// Reads through the structures without any bounds check, so it is meant for images that
// readPeImage has accepted or the writer has made. IMAGE_FIRST_SECTION finds the section table
// from the size the file header states for the optional header.
Headers headersOf(const std::string& file) {
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(file.data());
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(file.data() + dos->e_lfanew);
  return {nt, IMAGE_FIRST_SECTION(nt)};
}

TEST(ImageWriter, EverythingButTheResourcesAndTheRelocationsBehindThemStaysInPlace) {
  const std::string stub = readFile(stubPath());
  const std::string data(3 << 20, 'd');
  std::string out, error;
  ASSERT_TRUE(writeImageBytes(stub, withAttachedData(stub, data), &out, &error)) << error;
  const Headers before = headersOf(stub), after = headersOf(out);
  const WORD count = before.nt->FileHeader.NumberOfSections;
  ASSERT_EQ(after.nt->FileHeader.NumberOfSections, count);
  // The stub's linker puts the relocations last, behind the resources.
  ASSERT_EQ(std::string(reinterpret_cast<const char*>(before.sections[count - 2].Name), 5), ".rsrc");
  ASSERT_EQ(std::string(reinterpret_cast<const char*>(before.sections[count - 1].Name), 6), ".reloc");
  const IMAGE_SECTION_HEADER& rsrc = after.sections[count - 2];
  const IMAGE_SECTION_HEADER& reloc = after.sections[count - 1];
  const IMAGE_OPTIONAL_HEADER64& opt = after.nt->OptionalHeader;

  // Every section before the resources: same header, same bytes.
  for (WORD i = 0; i + 2 < count; ++i) {
    EXPECT_EQ(std::memcmp(&before.sections[i], &after.sections[i], sizeof(IMAGE_SECTION_HEADER)), 0) << i;
  }
  const std::size_t headerBytes = after.nt->OptionalHeader.SizeOfHeaders;
  EXPECT_EQ(out.compare(headerBytes, rsrc.PointerToRawData - headerBytes, stub, headerBytes,
                        rsrc.PointerToRawData - headerBytes),
            0)
      << "a byte between the headers (checked below) and the resources changed";

  // The resources where they were, grown; the relocations right behind
  // them, bytes unchanged; both on the stub's alignments.
  EXPECT_EQ(rsrc.VirtualAddress, before.sections[count - 2].VirtualAddress);
  EXPECT_EQ(rsrc.PointerToRawData, before.sections[count - 2].PointerToRawData);
  EXPECT_GT(rsrc.Misc.VirtualSize, data.size());
  EXPECT_EQ(rsrc.SizeOfRawData % opt.FileAlignment, 0u);
  EXPECT_EQ(reloc.VirtualAddress, image::alignUp(rsrc.VirtualAddress + rsrc.Misc.VirtualSize, opt.SectionAlignment));
  EXPECT_EQ(reloc.PointerToRawData, rsrc.PointerToRawData + rsrc.SizeOfRawData);
  EXPECT_EQ(out.compare(reloc.PointerToRawData, reloc.SizeOfRawData, stub, before.sections[count - 1].PointerToRawData,
                        before.sections[count - 1].SizeOfRawData),
            0);
  EXPECT_EQ(out.size(), std::size_t(reloc.PointerToRawData) + reloc.SizeOfRawData);
  EXPECT_EQ(opt.SizeOfImage, image::alignUp(reloc.VirtualAddress + reloc.Misc.VirtualSize, opt.SectionAlignment));
  const IMAGE_DATA_DIRECTORY* d = opt.DataDirectory;
  EXPECT_EQ(d[IMAGE_DIRECTORY_ENTRY_RESOURCE].VirtualAddress, rsrc.VirtualAddress);
  EXPECT_EQ(d[IMAGE_DIRECTORY_ENTRY_RESOURCE].Size, rsrc.Misc.VirtualSize);
  EXPECT_EQ(d[IMAGE_DIRECTORY_ENTRY_BASERELOC].VirtualAddress, reloc.VirtualAddress);

  // Every other header field as the stub had it.
  std::string expected = out.substr(0, opt.SizeOfHeaders);
  std::string stubHeaders = stub.substr(0, opt.SizeOfHeaders);
  auto same = [&](const void* field, std::size_t size) {
    const std::size_t at = static_cast<const char*>(field) - out.data();
    expected.replace(at, size, stubHeaders, at, size);
  };
  same(&opt.SizeOfImage, 4);
  same(&opt.SizeOfInitializedData, 4);
  same(&opt.CheckSum, 4);
  same(&d[IMAGE_DIRECTORY_ENTRY_RESOURCE], sizeof *d);
  same(&d[IMAGE_DIRECTORY_ENTRY_BASERELOC], sizeof *d);
  same(&rsrc, sizeof rsrc);
  same(&reloc, sizeof reloc);
  EXPECT_TRUE(expected == stubHeaders);
}

TEST(ImageWriter, DropsACertificateTableAndItsEntry) {
  // A stub as a signing tool leaves it: the table after the last section,
  // 8-byte aligned, located by a file offset in the certificate entry.
  std::string stub = readFile(stubPath());
  stub.resize(image::alignUp(stub.size(), 8), '\0');
  const std::uint32_t at = static_cast<std::uint32_t>(stub.size());
  std::string table;
  le::append32(table, 8 + 24);
  table += std::string("\x00\x02\x02\x00", 4);  // revision 2.0, PKCS#7 signed data
  table += std::string(24, '\x5a');
  stub += table;
  const image::PeImage pe = parseImage(stub);
  unsigned char* entry = reinterpret_cast<unsigned char*>(
      &stub[pe.optionalOffset + image::kOptDirectories + image::kDirCertificate * image::kDirectoryBytes]);
  le::write32(entry, at);
  le::write32(entry + 4, static_cast<std::uint32_t>(table.size()));

  std::string out, error;
  std::uint32_t dropped = 0;
  ASSERT_TRUE(writeImageBytes(stub, withAttachedData(stub, "VOQ"), &out, &error, &dropped)) << error;
  EXPECT_EQ(dropped, table.size());
  const Headers after = headersOf(out);
  const IMAGE_DATA_DIRECTORY& certificate = after.nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_SECURITY];
  EXPECT_EQ(certificate.VirtualAddress, 0u);
  EXPECT_EQ(certificate.Size, 0u);
  const IMAGE_SECTION_HEADER& last = after.sections[after.nt->FileHeader.NumberOfSections - 1];
  EXPECT_EQ(out.size(), std::size_t(last.PointerToRawData) + last.SizeOfRawData);
  EXPECT_EQ(out.find(table), std::string::npos);

  // Without one, nothing is reported dropped.
  ASSERT_TRUE(writeImageBytes(readFile(stubPath()), withAttachedData(stub, "VOQ"), &out, &error, &dropped));
  EXPECT_EQ(dropped, 0u);
}

TEST(ImageWriter, ImageWithItsResourcesLastIsRewrittenInPlace) {
  // The stub without its relocation section: the resources come last.
  std::string stub = readFile(stubPath());
  const image::PeImage pe = parseImage(stub);
  const image::Section& reloc = pe.sections.back();
  unsigned char* bytes = reinterpret_cast<unsigned char*>(&stub[0]);
  le::write16(bytes + pe.peOffset + image::kSignatureBytes + image::kCoffSectionCount,
              static_cast<std::uint16_t>(pe.sections.size() - 1));
  unsigned char* opt = bytes + pe.optionalOffset;
  le::write32(opt + image::kOptSizeOfImage, reloc.virtualAddress);
  std::memset(opt + image::kOptDirectories + image::kDirBaseRelocation * image::kDirectoryBytes, 0, 8);
  stub.resize(reloc.rawPointer);

  const std::string data(70000, 'r');
  std::string out, error;
  ASSERT_TRUE(writeImageBytes(stub, withAttachedData(stub, data), &out, &error)) << error;
  const Headers after = headersOf(out);
  const IMAGE_SECTION_HEADER& rsrc = after.sections[after.nt->FileHeader.NumberOfSections - 1];
  EXPECT_EQ(out.size(), std::size_t(rsrc.PointerToRawData) + rsrc.SizeOfRawData);
  EXPECT_EQ(after.nt->OptionalHeader.SizeOfImage,
            image::alignUp(rsrc.VirtualAddress + rsrc.Misc.VirtualSize, after.nt->OptionalHeader.SectionAlignment));
  const image::PeImage written = parseImage(out);
  const image::ImageResource* found = image::findResource(
      resourcesOf(written), image::ResourceKey::number(image::kTypeRcdata), image::ResourceKey::number(27));
  ASSERT_NE(found, nullptr);
  EXPECT_TRUE(std::string(reinterpret_cast<const char*>(found->bytes), found->size) == data);
}

}  // namespace
