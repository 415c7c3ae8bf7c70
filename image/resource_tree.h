// An image's resources: the three-level tree (type, name, language) read
// into a flat list, and a new tree laid out for a list, the way the loader
// and the system's resource functions search it (named entries first in
// ordinal order, then numeric ids in ascending order, at every level; each
// resource's bytes 8-byte aligned). Portable C++, no system calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/image_headers.h"

namespace image {

// A type, name or language: a 16-bit number or a string of UTF-16 units.
struct ResourceKey {
  bool isId = true;
  std::uint16_t id = 0;
  std::u16string text;

  static ResourceKey number(std::uint16_t id) {
    ResourceKey k;
    k.id = id;
    return k;
  }
  bool operator==(const ResourceKey& o) const { return isId == o.isId && (isId ? id == o.id : text == o.text); }
  bool operator!=(const ResourceKey& o) const { return !(*this == o); }
  // Directory order: strings before numbers; strings by their units, which
  // resource compilers store upper-cased, numbers by value.
  bool operator<(const ResourceKey& o) const {
    if (isId != o.isId) return !isId;
    return isId ? id < o.id : text < o.text;
  }
};

struct ImageResource {
  ResourceKey type;
  ResourceKey name;
  ResourceKey language;
  std::uint32_t codePage = 0;
  const unsigned char* bytes = nullptr;  // not owned: the stub's bytes or the caller's
  std::uint32_t size = 0;
};

// Resources beyond this many (or tree entries visited beyond
// kMaxResourceTreeEntries) make a tree count as hostile: a launcher stub
// holds a dozen, and a tree whose directories share subdirectories could
// otherwise make the walk take for ever.
constexpr std::size_t kMaxResources = 4096;
constexpr std::size_t kMaxResourceTreeEntries = 65536;
// UTF-16 units of resource names the reader may copy in all, counting each
// copy (every entry visited and every resource keeps its own): 1 Mi units,
// 2 MiB. A name may be 65,535 units long and one name may be shared by
// every entry of a tree, so without it a 133 KB image made the reader copy
// 1.55 GiB. Each name counts twice, read and then kept: 4,096 resources
// with names of 120 units each stay within it.
constexpr std::size_t kMaxResourceNameUnits = std::size_t{1} << 20;

// Every resource of `image`, in tree order, its bytes pointing into the
// image's file bytes. An image without a resource table has none. False
// with `outcome` set when the tree is malformed or its data lies outside the
// file's section bytes.
bool readResources(const PeImage& image, std::vector<ImageResource>* resources, Outcome* outcome);

// A language-neutral resource over `bytes`, which must outlive its use: the
// form of every resource the packer sets.
ImageResource neutralResource(ResourceKey type, ResourceKey name, const std::string& bytes);
ImageResource neutralResource(std::uint16_t type, std::uint16_t name, const std::string& bytes);

// A new resource section's contents for `resources`, which this sorts into
// directory order: `tree` holds the directories, data entries and names
// (their data entries give each resource's RVA as `sectionRva` + its
// offset); each resource's bytes go at its `dataOffsets` entry, counted from
// the section's start; `bytes` is the whole contents' size.
struct ResourceLayout {
  std::vector<unsigned char> tree;
  std::vector<std::uint64_t> dataOffsets;
  std::uint64_t bytes = 0;
};
constexpr std::uint64_t kResourceDataAlignment = 8;

// False with `outcome` set when two resources share type, name and
// language, or an address would pass 4 GiB.
bool layOutResources(std::vector<ImageResource>* resources, std::uint32_t sectionRva, ResourceLayout* layout,
                     Outcome* outcome);

// Removes every resource of `type` (and with `name`, only that one).
void removeResources(std::vector<ImageResource>* resources, const ResourceKey& type);
void removeResources(std::vector<ImageResource>* resources, const ResourceKey& type, const ResourceKey& name);

// The first resource of `type` (and `name`), or null.
const ImageResource* findResource(const std::vector<ImageResource>& resources, const ResourceKey& type);
const ImageResource* findResource(const std::vector<ImageResource>& resources, const ResourceKey& type,
                                  const ResourceKey& name);

}  // namespace image
