// PE image reader (see pe_image.h).
#include "tests/foundation/pe_image.h"

#include "tests/support/fixtures.h"

namespace pe {

namespace {
// Reads a 64-bit PE file as plain bytes, without the system loader, and lists its imported DLLs
// and resources. load must succeed first: it keeps the file's bytes in the Image and points coff
// and optional into them, so those bytes must stay in place while the Image is used. The tables
// refer to each other by RVA, and at() turns each of those into a checked pointer into the file,
// null when it can't.
constexpr std::uint32_t kNamed = 0xFFFFFFFF;

// The section table follows the optional header, whose length is taken from the file header and
// not from sizeof.
const IMAGE_SECTION_HEADER* sections(const Image& image) {
  return reinterpret_cast<const IMAGE_SECTION_HEADER*>(reinterpret_cast<const char*>(image.optional) +
                                                       image.coff->SizeOfOptionalHeader);
}

// A pointer into the file for `size` bytes at `rva`, or null when they don't
// lie within one section's raw data.
const char* at(const Image& image, std::uint32_t rva, std::uint32_t size) {
  const IMAGE_SECTION_HEADER* s = sections(image);
  for (unsigned i = 0; i < image.coff->NumberOfSections; ++i) {
    const std::uint32_t start = s[i].VirtualAddress;
    // The sum is made in 64 bits so that a huge size can't wrap round and pass. The limit is the
    // raw size, since a section's zero-filled tail has no bytes in the file.
    if (rva >= start && rva - start + std::uint64_t(size) <= s[i].SizeOfRawData) {
      // For example, a section at RVA 0x2000 with raw data at 0x600 puts RVA 0x2010 at offset
      // 0x610.
      const std::uint64_t offset = s[i].PointerToRawData + std::uint64_t(rva - start);
      if (offset + size > image.file.size()) return nullptr;
      return image.file.data() + offset;
    }
  }
  return nullptr;
}

const IMAGE_DATA_DIRECTORY& directory(const Image& image, int which) { return image.optional->DataDirectory[which]; }

// Levels 0, 1 and 2 stand for type, name and language. Deeper calls write only higher slots of
// ids, so the slots of the levels above stay valid for each leaf.
void walk(const Image& image, std::uint32_t base, std::uint32_t offset, int level, std::uint32_t ids[3],
          std::vector<Resource>* out) {
  const auto* dir =
      reinterpret_cast<const IMAGE_RESOURCE_DIRECTORY*>(at(image, base + offset, sizeof(IMAGE_RESOURCE_DIRECTORY)));
  if (dir == nullptr) return;
  const unsigned count = dir->NumberOfNamedEntries + dir->NumberOfIdEntries;
  const auto* entries = reinterpret_cast<const IMAGE_RESOURCE_DIRECTORY_ENTRY*>(
      at(image, base + offset + sizeof *dir, count * sizeof(IMAGE_RESOURCE_DIRECTORY_ENTRY)));
  if (entries == nullptr) return;
  for (unsigned i = 0; i < count; ++i) {
    ids[level] = entries[i].NameIsString ? kNamed : entries[i].Id;
    if (entries[i].DataIsDirectory) {
      // The depth limit keeps ids within its three slots and ends the walk even if a directory
      // refers back to itself.
      if (level < 2) walk(image, base, entries[i].OffsetToDirectory, level + 1, ids, out);
      continue;
    }
    const auto* leaf = reinterpret_cast<const IMAGE_RESOURCE_DATA_ENTRY*>(
        at(image, base + entries[i].OffsetToData, sizeof(IMAGE_RESOURCE_DATA_ENTRY)));
    if (leaf == nullptr || level != 2) continue;
    // Unlike the directory offsets, which count from base, this one is an RVA of its own.
    const char* data = at(image, leaf->OffsetToData, leaf->Size);
    // A resource whose data can't be reached is still listed, with empty data, so its ids are not
    // lost.
    out->push_back({ids[0], ids[1], ids[2], data ? std::string(data, leaf->Size) : std::string()});
  }
}
}  // namespace

bool load(const std::wstring& path, Image* image) {
  bool ok = false;
  image->file = testsupport::readFile(path, &ok);
  const std::string& f = image->file;
  if (!ok || f.size() < sizeof(IMAGE_DOS_HEADER)) return false;
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(f.data());
  if (dos->e_magic != IMAGE_DOS_SIGNATURE || std::uint64_t(dos->e_lfanew) + sizeof(IMAGE_NT_HEADERS64) > f.size()) {
    return false;
  }
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(f.data() + dos->e_lfanew);
  // The magic confirms the 64-bit layout that the cast above assumes; a 32-bit image is refused
  // here.
  if (nt->Signature != IMAGE_NT_SIGNATURE || nt->OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC) {
    return false;
  }
  image->coff = &nt->FileHeader;
  image->optional = &nt->OptionalHeader;
  return true;
}

std::vector<std::string> importedDlls(const Image& image) {
  std::vector<std::string> names;
  const IMAGE_DATA_DIRECTORY& d = directory(image, IMAGE_DIRECTORY_ENTRY_IMPORT);
  // The directory's size only tells whether there are imports; the list ends at a descriptor
  // without a name or outside the file's sections.
  for (std::uint32_t rva = d.VirtualAddress; d.Size != 0; rva += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
    const auto* entry =
        reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(at(image, rva, sizeof(IMAGE_IMPORT_DESCRIPTOR)));
    if (entry == nullptr || entry->Name == 0) break;
    const char* name = at(image, entry->Name, 1);
    names.push_back(name ? name : "?");
  }
  return names;
}

std::vector<Resource> resources(const Image& image) {
  std::vector<Resource> out;
  const IMAGE_DATA_DIRECTORY& d = directory(image, IMAGE_DIRECTORY_ENTRY_RESOURCE);
  std::uint32_t ids[3] = {0, 0, 0};
  if (d.Size != 0) walk(image, d.VirtualAddress, 0, 0, ids, &out);
  return out;
}

}  // namespace pe
