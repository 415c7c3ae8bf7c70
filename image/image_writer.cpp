// Planning, sealing and writing a new image (see image_writer.h).
#include "image/image_writer.h"

#include "image/byte_fields.h"
#include "image/image_checksum.h"

namespace image {

namespace {
constexpr std::uint32_t kInitializedData = 0x40;    // IMAGE_SCN_CNT_INITIALIZED_DATA
// Sizes and offsets are summed in 64 bits and compared with this before they are narrowed to
// header fields, so a sum past 4 GiB is refused instead of wrapping to a small number.
constexpr std::uint64_t kMaxField = 0xFFFFFFFFull;  // addresses, offsets and sizes are 32-bit fields

bool holds(const Section& s, const Directory& d) {
  return d.address >= s.virtualAddress &&
         std::uint64_t(d.address) + d.size <= std::uint64_t(s.virtualAddress) + s.span();
}

// An index past the directories the stub declares gives a default Directory, so callers need no
// bounds check of their own and test the size instead.
Directory directory(const PeImage& image, std::uint32_t index) {
  return index < image.directoryCount ? image.directories[index] : Directory();
}

// The section the resource table begins, which the writer rewrites.
bool findResourceSection(const PeImage& stub, int* index, Outcome* outcome) {
  const Directory table = directory(stub, kDirResource);
  if (table.size == 0) return refuse(outcome, kNoResourceTable);
  for (std::size_t i = 0; i < stub.sections.size(); ++i) {
    const Section& s = stub.sections[i];
    if (s.virtualAddress != table.address) continue;
    if (!holds(s, table) || s.rawSize == 0) return refuse(outcome, kResourceTableMisfits);
    *index = static_cast<int>(i);
    return true;
  }
  return refuse(outcome, kResourcesShareSection);
}

// The section behind the resources, which moves behind the new ones: only
// a relocation section may stand there. -1 when the resources come last.
bool findMovingSection(const PeImage& stub, int resource, int* moving, Outcome* outcome) {
  const std::size_t behind = stub.sections.size() - 1 - static_cast<std::size_t>(resource);
  *moving = -1;
  if (behind == 0) return true;
  const Section& next = stub.sections[resource + 1];
  const Directory relocations = directory(stub, kDirBaseRelocation);
  if (behind > 1 || relocations.size == 0 || !holds(next, relocations) || next.rawSize == 0) {
    *outcome = sectionOutcome(kSectionBehindResources, next.name);
    return false;
  }
  *moving = resource + 1;
  return true;
}

// Everything a directory entry locates must stay where it is: before the
// resources, or in the moving relocation section (its own table).
bool checkDirectories(const PeImage& stub, const Section& resources, int moving, Outcome* outcome) {
  for (std::uint32_t i = 0; i < stub.directoryCount; ++i) {
    const Directory d = stub.directories[i];
    if (i == kDirResource || i == kDirCertificate || d.size == 0) continue;
    if (i == kDirBaseRelocation && moving >= 0) continue;  // checked to lie in that section
    if (std::uint64_t(d.address) + d.size > resources.virtualAddress) {
      refuse(outcome, kDirectoryBehindResources);
      outcome->index = i;
      return false;
    }
  }
  return true;
}

// No relocation may patch the resources or anything behind them: the
// bytes there are rewritten or moved.
bool checkRelocations(const PeImage& stub, const Section& resources, Outcome* outcome) {
  const Directory table = directory(stub, kDirBaseRelocation);
  if (table.size == 0) return true;
  const unsigned char* blocks = bytesAt(stub, table.address, table.size);
  if (blocks == nullptr) return refuse(outcome, kRelocationsOutside);
  std::uint64_t at = 0;
  while (table.size - at >= kRelocBlockHeaderBytes) {
    const std::uint32_t page = le::read32(blocks + at);
    const std::uint32_t blockBytes = le::read32(blocks + at + 4);
    if (blockBytes < kRelocBlockHeaderBytes || blockBytes % kRelocEntryBytes != 0 || blockBytes > table.size - at) {
      return refuse(outcome, kRelocationsMalformed);
    }
    for (std::uint64_t e = at + kRelocBlockHeaderBytes; e < at + blockBytes; e += kRelocEntryBytes) {
      const std::uint16_t entry = le::read16(blocks + e);
      if (entry >> 12 == 0) continue;  // padding
      const std::uint64_t target = std::uint64_t(page) + (entry & 0x0FFF);
      if (target + kRelocWidestPatch > resources.virtualAddress) {
        return refuse(outcome, kRelocationPatchesResources);
      }
    }
    at += blockBytes;
  }
  return true;
}

// Debug data and a symbol table are found by file offset: behind the
// resources they would be left pointing at the wrong bytes.
bool checkFileOffsets(const PeImage& stub, const Section& resources, Outcome* outcome) {
  if (stub.symbolTable != 0 && stub.symbolTable >= resources.rawPointer) {
    return refuse(outcome, kSymbolsBehindResources);
  }
  const Directory debug = directory(stub, kDirDebug);
  if (debug.size == 0) return true;
  const unsigned char* entries = bytesAt(stub, debug.address, debug.size);
  if (entries == nullptr) return refuse(outcome, kDebugDirectoryOutside);
  for (std::uint64_t e = 0; debug.size - e >= kDebugEntryBytes; e += kDebugEntryBytes) {
    const std::uint32_t raw = le::read32(entries + e + kDebugRawPointer);
    if (raw != 0 && raw >= resources.rawPointer) {
      return refuse(outcome, kDebugDataBehindResources);
    }
  }
  return true;
}

// After the last section: a certificate table, dropped with its entry, and
// zeros (padding); anything else is data appended to the image that the
// writer could not keep in its place.
bool checkTail(const PeImage& stub, std::uint32_t* certificateBytes, Outcome* outcome) {
  const Directory certificate = directory(stub, kDirCertificate);
  *certificateBytes = certificate.size;
  if (certificate.size != 0 &&
      (certificate.address < stub.imageEnd || !fits(stub.size, certificate.address, certificate.size))) {
    return refuse(outcome, kCertificateMisplaced);
  }
  std::uint64_t appended = 0;
  for (std::uint64_t i = stub.imageEnd; i < stub.size; ++i) {
    const bool inCertificate =
        certificate.size != 0 && i >= certificate.address && i - certificate.address < certificate.size;
    if (!inCertificate && stub.bytes[i] != 0) ++appended;
  }
  if (appended != 0) {
    refuse(outcome, kDataAppended);
    outcome->count = appended;
    return false;
  }
  return true;
}

void putSection(std::vector<unsigned char>& headers, const PeImage& stub, int index, std::size_t field,
                std::uint32_t value) {
  le::write32(&headers[stub.sectionTableOffset + std::size_t(index) * kSectionHeaderBytes + field], value);
}

void putDirectory(std::vector<unsigned char>& headers, const PeImage& stub, std::uint32_t index, Directory d) {
  if (index >= stub.directoryCount) return;
  unsigned char* at = &headers[stub.optionalOffset + kOptDirectories + index * kDirectoryBytes];
  le::write32(at, d.address);
  le::write32(at + 4, d.size);
}
}  // namespace

bool planImage(const PeImage& stub, std::vector<ImageResource> resources, ImagePlan* plan, Outcome* outcome) {
  int resource = -1, moving = -1;
  if (!findResourceSection(stub, &resource, outcome) || !findMovingSection(stub, resource, &moving, outcome)) {
    return false;
  }
  const Section& rs = stub.sections[resource];
  std::uint32_t certificateBytes = 0;
  if (!checkDirectories(stub, rs, moving, outcome) || !checkRelocations(stub, rs, outcome) ||
      !checkFileOffsets(stub, rs, outcome) || !checkTail(stub, &certificateBytes, outcome)) {
    return false;
  }

  ResourceLayout layout;
  if (!layOutResources(&resources, rs.virtualAddress, &layout, outcome)) return false;
  const std::uint64_t newVirtual = layout.bytes;
  const std::uint64_t newRaw = alignUp(newVirtual, stub.fileAlignment);
  std::uint64_t virtualEnd = rs.virtualAddress + newVirtual;
  std::uint64_t fileEnd = rs.rawPointer + newRaw;
  std::uint64_t movedAddress = 0, movedRaw = 0;
  if (moving >= 0) {
    const Section& ms = stub.sections[moving];
    movedAddress = alignUp(virtualEnd, stub.sectionAlignment);
    movedRaw = fileEnd;
    virtualEnd = movedAddress + ms.span();
    fileEnd = movedRaw + ms.rawSize;
  }
  const std::uint64_t sizeOfImage = alignUp(virtualEnd, stub.sectionAlignment);
  if (sizeOfImage > kMaxField || fileEnd > kMaxField) {
    return refuse(outcome, kImagePast4GiB);
  }

  plan->headers.assign(stub.bytes, stub.bytes + stub.sizeOfHeaders);
  plan->tree = std::move(layout.tree);
  plan->optionalHeader = stub.optionalOffset;
  plan->certificateBytes = certificateBytes;
  plan->sealed = false;
  std::vector<unsigned char>& h = plan->headers;
  putSection(h, stub, resource, kSecVirtualSize, static_cast<std::uint32_t>(newVirtual));
  putSection(h, stub, resource, kSecRawSize, static_cast<std::uint32_t>(newRaw));
  putDirectory(h, stub, kDirResource, {rs.virtualAddress, static_cast<std::uint32_t>(newVirtual)});
  if (moving >= 0) {
    const Section& ms = stub.sections[moving];
    putSection(h, stub, moving, kSecVirtualAddress, static_cast<std::uint32_t>(movedAddress));
    putSection(h, stub, moving, kSecRawPointer, static_cast<std::uint32_t>(movedRaw));
    const Directory relocations = directory(stub, kDirBaseRelocation);
    putDirectory(
        h, stub, kDirBaseRelocation,
        {static_cast<std::uint32_t>(relocations.address - ms.virtualAddress + movedAddress), relocations.size});
  }
  putDirectory(h, stub, kDirCertificate, {0, 0});
  unsigned char* opt = optionalHeader(*plan);
  le::write32(opt + kOptSizeOfImage, static_cast<std::uint32_t>(sizeOfImage));
  if (rs.characteristics & kInitializedData) {
    // The linker's sum of initialized data, kept in step (the loader
    // ignores it; tools that show it should not see the stub's).
    le::write32(opt + kOptSizeOfInitializedData,
                le::read32(opt + kOptSizeOfInitializedData) + static_cast<std::uint32_t>(newRaw) - rs.rawSize);
  }

  std::vector<Piece>& pieces = plan->pieces;
  pieces.clear();
  pieces.push_back({h.data(), h.size()});
  pieces.push_back({stub.bytes + stub.sizeOfHeaders, rs.rawPointer - std::uint64_t(stub.sizeOfHeaders)});
  pieces.push_back({plan->tree.data(), plan->tree.size()});
  std::uint64_t at = plan->tree.size();
  for (std::size_t i = 0; i < resources.size(); ++i) {
    pieces.push_back({nullptr, layout.dataOffsets[i] - at});
    pieces.push_back({resources[i].bytes, resources[i].size});
    at = layout.dataOffsets[i] + resources[i].size;
  }
  pieces.push_back({nullptr, newRaw - at});
  if (moving >= 0) {
    const Section& ms = stub.sections[moving];
    pieces.push_back({stub.bytes + ms.rawPointer, ms.rawSize});
  }
  plan->fileBytes = 0;
  for (const Piece& p : pieces) plan->fileBytes += p.count;
  return true;
}

void setSubsystem(ImagePlan* plan, std::uint16_t subsystem) {
  le::write16(optionalHeader(*plan) + kOptSubsystem, subsystem);
}

void sealImage(ImagePlan* plan) {
  unsigned char* field = optionalHeader(*plan) + kOptCheckSum;
  le::write32(field, 0);
  ChecksumSum sum;
  for (const Piece& p : plan->pieces) addToChecksum(sum, p.bytes, p.count);
  le::write32(field, finishChecksum(sum));
  plan->sealed = true;
}

// Real bytes go out in runs of up to 16 MiB, zeros in runs of up to 64 KiB from one shared buffer:
// 150000 zeros take three calls, of 65536, 65536 and 18928 bytes. An empty piece makes no call.
bool writeImage(const ImagePlan& plan, WriteSink write, void* context) {
  static const unsigned char kZeros[65536] = {};
  for (const Piece& p : plan.pieces) {
    for (std::uint64_t done = 0; done < p.count;) {
      const std::uint64_t limit = p.bytes != nullptr ? kWriteRunBytes : sizeof kZeros;
      const std::uint64_t run = p.count - done < limit ? p.count - done : limit;
      if (!write(context, p.bytes != nullptr ? p.bytes + done : kZeros, static_cast<std::size_t>(run))) return false;
      done += run;
    }
  }
  return true;
}

// The context must be a std::string; earlier contents are kept, since this only appends.
bool appendToString(void* context, const unsigned char* bytes, std::size_t count) {
  static_cast<std::string*>(context)->append(reinterpret_cast<const char*>(bytes), count);
  return true;
}

}  // namespace image
