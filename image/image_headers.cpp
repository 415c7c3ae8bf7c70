// Headers and section table of an image (see image_headers.h).
#include "image/image_headers.h"

#include "image/byte_fields.h"

namespace image {

namespace {
// Subtracting 1 flips the lowest set bit and those below it, so the AND is 0 only if no other bit
// was set: 0x1000 & 0x0FFF is 0, but 0x1800 & 0x17FF leaves 0x1000. Zero would pass that test, so
// it is ruled out first.
bool isPowerOfTwo(std::uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

bool refuseAt(Outcome* outcome, Code code, const Section& s) {
  *outcome = sectionOutcome(code, s.name);
  return false;
}

Section sectionFrom(const unsigned char* h) {
  Section s;
  for (std::size_t i = 0; i < kSectionNameBytes && h[i] != 0; ++i) s.name.push_back(static_cast<char>(h[i]));
  s.virtualSize = le::read32(h + kSecVirtualSize);
  s.virtualAddress = le::read32(h + kSecVirtualAddress);
  s.rawSize = le::read32(h + kSecRawSize);
  s.rawPointer = le::read32(h + kSecRawPointer);
  s.characteristics = le::read32(h + kSecCharacteristics);
  return s;
}

// Sections must follow one another in address order without overlapping,
// and so must their bytes in the file: every later step (address lookups,
// moving the sections behind the resources) counts on that order.
bool checkSections(PeImage* image, Outcome* outcome) {
  std::uint64_t nextAddress = image->sizeOfHeaders;
  std::uint64_t nextRaw = image->sizeOfHeaders;
  image->imageEnd = image->sizeOfHeaders;
  for (const Section& s : image->sections) {
    if (s.virtualAddress < nextAddress) return refuseAt(outcome, kSectionOverlaps, s);
    if (s.virtualAddress % image->sectionAlignment != 0) {
      return refuseAt(outcome, kSectionMisaligned, s);
    }
    nextAddress = static_cast<std::uint64_t>(s.virtualAddress) + s.span();
    if (nextAddress > 0xFFFFFFFFull) return refuseAt(outcome, kSectionPast4GiB, s);
    if (s.rawSize == 0) continue;
    if (s.rawPointer < nextRaw) {
      return refuseAt(outcome, kSectionBytesOverlap, s);
    }
    if (!fits(image->size, s.rawPointer, s.rawSize)) {
      return refuseAt(outcome, kSectionBytesCut, s);
    }
    nextRaw = static_cast<std::uint64_t>(s.rawPointer) + s.rawSize;
    image->imageEnd = nextRaw;
  }
  if (image->sizeOfImage < nextAddress) return refuse(outcome, kSizeOfImageTooSmall);
  return true;
}
}  // namespace

bool readDosHeader(const unsigned char* bytes, std::uint64_t size, std::uint32_t* peOffset) {
  if (size < kDosHeaderBytes || bytes[0] != 'M' || bytes[1] != 'Z') return false;
  *peOffset = le::read32(bytes + kPeOffsetField);
  return true;
}

bool readFileHeader(const unsigned char* bytes, std::uint64_t size, FileHeader* header) {
  if (size < kSignatureBytes + kCoffHeaderBytes || bytes[0] != 'P' || bytes[1] != 'E' || bytes[2] != 0 ||
      bytes[3] != 0) {
    return false;
  }
  const unsigned char* coff = bytes + kSignatureBytes;
  header->machine = le::read16(coff + kCoffMachine);
  header->sectionCount = le::read16(coff + kCoffSectionCount);
  header->symbolTable = le::read32(coff + kCoffSymbolTable);
  header->optionalSize = le::read16(coff + kCoffOptionalHeaderSize);
  header->characteristics = le::read16(coff + kCoffCharacteristics);
  return true;
}

bool readImageHeaders(const unsigned char* bytes, std::uint64_t size, ImageHeaders* headers, Outcome* outcome) {
  ImageHeaders h;
  if (!readDosHeader(bytes, size, &h.peOffset)) return refuse(outcome, kNoMzHeader);
  if (!fits(size, h.peOffset, kSignatureBytes + kCoffHeaderBytes)) {
    return refuse(outcome, kDosHeaderPastEnd);
  }
  if (!readFileHeader(bytes + h.peOffset, size - h.peOffset, &h.file)) {
    return refuse(outcome, kNoPeSignature);
  }
  // Summed in 64 bits: a signature in a file's last bytes before 4 GiB
  // must not wrap the offset round to the file's start.
  const std::uint64_t optional = std::uint64_t{h.peOffset} + kSignatureBytes + kCoffHeaderBytes;
  if (h.file.optionalSize < kOptMagic + 2 || !fits(size, optional, h.file.optionalSize) || optional > 0xFFFFFFFFull) {
    return refuse(outcome, kOptionalHeaderCut);
  }
  h.optionalOffset = static_cast<std::uint32_t>(optional);
  h.magic = le::read16(bytes + h.optionalOffset + kOptMagic);
  *headers = h;
  return true;
}

bool readPeImage(const unsigned char* bytes, std::uint64_t size, PeImage* out, Outcome* outcome, ImageKinds kinds) {
  PeImage image;
  image.bytes = bytes;
  image.size = size;
  ImageHeaders headers;
  if (!readImageHeaders(bytes, size, &headers, outcome)) return false;
  image.peOffset = headers.peOffset;
  image.optionalOffset = headers.optionalOffset;
  image.symbolTable = headers.file.symbolTable;
  image.machine = headers.file.machine;
  const std::uint16_t sectionCount = headers.file.sectionCount;
  const std::uint16_t optionalSize = headers.file.optionalSize;
  const unsigned char* opt = bytes + image.optionalOffset;
  const std::uint16_t magic = headers.magic;
  image.pe32Plus = magic == kPe32PlusMagic;
  if (!image.pe32Plus && !(magic == kPe32Magic && kinds == ImageKinds::kEither)) {
    return refuse(outcome, kNot64Bit);
  }
  const std::size_t countAt = image.pe32Plus ? kOptDirectoryCount : kOpt32DirectoryCount;
  const std::size_t directoriesAt = image.pe32Plus ? kOptDirectories : kOpt32Directories;
  if (optionalSize < directoriesAt) return refuse(outcome, kOptionalHeaderCut);

  image.sectionAlignment = le::read32(opt + kOptSectionAlignment);
  image.fileAlignment = le::read32(opt + kOptFileAlignment);
  if (!isPowerOfTwo(image.fileAlignment) || image.fileAlignment < kMinFileAlignment ||
      image.fileAlignment > kMaxFileAlignment || !isPowerOfTwo(image.sectionAlignment) ||
      image.sectionAlignment < image.fileAlignment) {
    return refuse(outcome, kAlignmentRefused);
  }
  image.sizeOfImage = le::read32(opt + kOptSizeOfImage);
  image.sizeOfHeaders = le::read32(opt + kOptSizeOfHeaders);
  image.checksum = le::read32(opt + kOptCheckSum);
  image.subsystem = le::read16(opt + kOptSubsystem);

  const std::uint32_t declared = le::read32(opt + countAt);
  image.directoryCount = declared < kMaxDirectories ? declared : kMaxDirectories;
  if (directoriesAt + image.directoryCount * kDirectoryBytes > optionalSize) {
    return refuse(outcome, kDirectoriesPastHeader);
  }
  for (std::uint32_t i = 0; i < image.directoryCount; ++i) {
    const unsigned char* d = opt + directoriesAt + i * kDirectoryBytes;
    image.directories[i] = {le::read32(d), le::read32(d + 4)};
  }

  if (sectionCount == 0 || sectionCount > kMaxSections) return refuse(outcome, kSectionCountRefused);
  image.sectionTableOffset = image.optionalOffset + optionalSize;
  const std::uint64_t tableEnd = image.sectionTableOffset + std::uint64_t(sectionCount) * kSectionHeaderBytes;
  if (tableEnd > image.sizeOfHeaders || image.sizeOfHeaders > size) {
    return refuse(outcome, kSectionTablePastEnd);
  }
  for (std::uint16_t i = 0; i < sectionCount; ++i) {
    image.sections.push_back(sectionFrom(bytes + image.sectionTableOffset + i * kSectionHeaderBytes));
  }
  if (!checkSections(&image, outcome)) return false;
  *out = std::move(image);
  return true;
}

const unsigned char* bytesAt(const PeImage& image, std::uint64_t rva, std::uint64_t count) {
  // For example, with a section at 0x1000 of virtual size 0x150, raw size 0x200 and raw pointer
  // 0x400, address 0x1010 is 0x10 within it. At most 0x140 bytes can be asked for there, and they
  // start at file offset 0x410.
  const int index = sectionHolding(image, rva);
  if (index < 0) return nullptr;
  const Section& s = image.sections[index];
  // Bytes past the raw size are zeros the loader makes up, and bytes past
  // the virtual size are not mapped at all: neither can be read from the file.
  const std::uint32_t present = s.rawSize < s.span() ? s.rawSize : s.span();
  const std::uint64_t within = rva - s.virtualAddress;
  if (!fits(present, within, count)) return nullptr;
  return image.bytes + s.rawPointer + within;
}

int sectionHolding(const PeImage& image, std::uint64_t rva) {
  for (std::size_t i = 0; i < image.sections.size(); ++i) {
    const Section& s = image.sections[i];
    // The first comparison keeps the subtraction from wrapping. The end is exclusive, and since
    // checkSections refuses overlaps, at most one section can match.
    if (rva >= s.virtualAddress && rva - s.virtualAddress < s.span()) return static_cast<int>(i);
  }
  return -1;
}

const char* directoryName(std::uint32_t index) {
  static const char* const kNames[kMaxDirectories] = {"export table",         "import table",
                                                      "resource table",       "exception table",
                                                      "certificate table",    "relocation table",
                                                      "debug directory",      "architecture data",
                                                      "global pointer",       "thread-local storage table",
                                                      "load configuration",   "bound import table",
                                                      "import address table", "delay import table",
                                                      "runtime header",       "reserved directory"};
  return index < kMaxDirectories ? kNames[index] : "data directory";
}

}  // namespace image
