// The image writer's refusals, on copies of the real launcher stub each with
// one thing changed: portable, so the host build's tests (tests/host/) run
// them under the sanitizers too.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/byte_fields.h"
#include "image/image_writer.h"
#include "tests/support/image_bytes.h"
#include "tests/support/stub_bytes.h"

namespace {

using testsupport::bytesOf;
using testsupport::parseImage;

// A copy of the stub with one thing changed, and the reason the writer
// must give for refusing it.
TEST(ImageWriter, RefusesStubsItCannotRewriteSafely) {
  const std::string stub = testsupport::stubBytes();
  const image::PeImage pe = parseImage(stub);
  // The cases rely on the stub's last two sections being the resources and then the relocations,
  // in that order.
  const std::size_t rsrcIndex = pe.sections.size() - 2;
  const image::Section rsrc = pe.sections[rsrcIndex], reloc = pe.sections.back();
  const std::size_t opt = pe.optionalOffset;
  // The COFF header follows the PE signature directly.
  const std::size_t coff = pe.peOffset + image::kSignatureBytes;
  // Gives the file offset of a data directory entry: an address, then a size 4 bytes on. The
  // indexes used below are 2 for resources, 4 for certificates, 5 for relocations and 9 for
  // thread-local storage.
  auto directoryAt = [&](std::uint32_t index) { return opt + image::kOptDirectories + index * image::kDirectoryBytes; };
  // Takes the string by value, so the stub stays as it was for the next case, and calls can be
  // nested to change two fields.
  auto put32 = [](std::string s, std::size_t at, std::uint32_t v) {
    le::write32(reinterpret_cast<unsigned char*>(&s[at]), v);
    return s;
  };

  // Each reason is a part of the expected message. A relocation block starts with its page
  // address, and its size follows at +4. The root resource directory has a 16-byte header, so +16
  // + 4 is the first entry's target, whose top bit marks a subdirectory and whose other bits give
  // its offset: 0x80000000 leads to offset 0, the root again, and 0x80FFFFF0 to 0xFFFFF0, beyond
  // the section. For the 32-bit image the four-byte write covers the two-byte magic and the two
  // linker version bytes after it.
  const struct {
    const char* what;
    std::string file;
    const char* reason;
  } cases[] = {
      {"bytes appended after the image", stub + "appended", "data appended after its image (8 bytes"},
      {"a certificate entry pointing into the sections",
       put32(put32(stub, directoryAt(4), 0x400), directoryAt(4) + 4, 16), "certificate table lies inside its sections"},
      {"the relocation section is no longer the relocation table's", put32(stub, directoryAt(5) + 4, 0),
       "section '.reloc' lies behind its resources and is not its relocation section"},
      {"a relocation patching the resources", put32(stub, reloc.rawPointer, rsrc.virtualAddress),
       "a relocation patches an address inside or behind its resources"},
      {"a relocation block running past its table", put32(stub, reloc.rawPointer + 4, 0x7FFFFFF0),
       "relocation table is malformed"},
      {"another table behind the resources", put32(stub, directoryAt(9), rsrc.virtualAddress + 8),
       "thread-local storage table lies at or behind its resources"},
      {"resources that do not begin their section", put32(stub, directoryAt(2), rsrc.virtualAddress + 16),
       "share a section with other data"},
      {"no resource table", put32(stub, directoryAt(2) + 4, 0), "no resource table"},
      {"a symbol table behind the resources", put32(stub, coff + image::kCoffSymbolTable, reloc.rawPointer),
       "symbol table behind its resources"},
      {"a 32-bit image", put32(stub, opt, 0x010B), "not a 64-bit (PE32+) image"},
      {"cut inside a section", stub.substr(0, rsrc.rawPointer + 100),
       "run past the end of the file: it is cut short (an incomplete download or copy?)"},
      {"a resource directory leading back to the root", put32(stub, rsrc.rawPointer + 16 + 4, 0x80000000u),
       "deeper than three levels"},
      {"a resource directory outside the section", put32(stub, rsrc.rawPointer + 16 + 4, 0x80FFFFF0u),
       "resource directory lies outside the file's section bytes"},
      {"no MZ header", "MZ" + std::string(10, '\0'), "no MZ header"},
      // The header walk every reader of an image shares.
      {"a DOS header pointing into the file's last bytes",
       put32(stub, image::kPeOffsetField, static_cast<std::uint32_t>(stub.size() - image::kSignatureBytes)),
       "the DOS header points past the end of the file"},
      {"a DOS header pointing past 4 GiB", put32(stub, image::kPeOffsetField, 0xFFFFFFF0u),
       "the DOS header points past the end of the file"},
      {"no PE signature where the DOS header points", put32(stub, image::kPeOffsetField, image::kDosHeaderBytes),
       "no PE signature where the DOS header points"},
      {"an optional header cut by the end of the file", stub.substr(0, opt + 100), "its optional header is cut short"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Declared afresh for each case, so that nothing read from one file carries over to the next.
    image::PeImage bad;
    std::vector<image::ImageResource> resources;
    image::ImagePlan plan;
    image::Outcome refusal;
    // The layout first (with no resources), then the resource tree.
    const bool refused = !image::readPeImage(bytesOf(c.file), c.file.size(), &bad, &refusal) ||
                         !image::planImage(bad, {}, &plan, &refusal) ||
                         !image::readResources(bad, &resources, &refusal);
    // The chain above stops at the first step that refuses, so `refusal` holds that step's reason.
    // If none refuses there is no reason to compare, and ASSERT leaves the whole test, later cases
    // included.
    ASSERT_TRUE(refused);
    const std::string error = image::outcomeText(refusal);
    // Looks for a part of the message, so wording around the reason may change. A mismatch prints
    // the full text and the loop goes on to the next case.
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

}  // namespace
