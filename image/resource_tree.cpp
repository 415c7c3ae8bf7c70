// Reading and laying out resource trees (see resource_tree.h).
#include "image/resource_tree.h"

#include <algorithm>
#include <tuple>

#include "image/byte_fields.h"

namespace image {

namespace {
// The walk over a tree being read: where it is, what it found so far.
struct TreeWalk {
  const PeImage& image;
  std::uint32_t base;  // the tree's RVA: its offsets count from here
  std::vector<ImageResource>* out;
  // Counts visits, not distinct entries: a directory reached by two paths is counted twice.
  std::size_t entriesSeen;
  std::size_t nameUnits;  // copied so far, against kMaxResourceNameUnits
  Outcome* outcome;
};

// Charges `units` to the walk's total, and is called before the copy it pays for, so an oversized
// name is refused before memory is spent on it.
bool takeNameUnits(TreeWalk& w, std::size_t units) {
  w.nameUnits += units;
  if (w.nameUnits <= kMaxResourceNameUnits) return true;
  return refuse(w.outcome, kResourceNamesTooLong);
}

// Turns an entry's name field into a key. With the top bit clear the field is an id; with it set,
// the low 31 bits lead from the tree's start to a 16-bit length followed by that many UTF-16
// units. For a tree at 0x5000, field 0x80000120 means a length at 0x5120 and text at 0x5122.
bool readKey(TreeWalk& w, std::uint32_t field, ResourceKey* key) {
  if (!(field & kResIsString)) {
    // Without this check the cast below would drop the high bits, and 0x10003 would pass as id 3.
    if (field > 0xFFFF) return refuse(w.outcome, kResourceIdTooLarge);
    *key = ResourceKey::number(static_cast<std::uint16_t>(field));
    return true;
  }
  // Summed in 64 bits, since a 32-bit sum of base and offset could wrap round to a low address.
  const std::uint64_t at = std::uint64_t(w.base) + (field & ~kResIsString);
  const unsigned char* length = bytesAt(w.image, at, 2);
  const unsigned char* text = length != nullptr ? bytesAt(w.image, at + 2, 2ull * le::read16(length)) : nullptr;
  if (text == nullptr) return refuse(w.outcome, kResourceNameOutside);
  if (!takeNameUnits(w, le::read16(length))) return false;
  // The key is reused from one entry to the next, so what the previous entry left in it has to be
  // cleared.
  key->isId = false;
  key->id = 0;
  key->text.clear();
  for (std::uint16_t i = 0; i < le::read16(length); ++i)
    key->text.push_back(static_cast<char16_t>(le::read16(text + 2 * i)));
  return true;
}

// Completes a copy of `path` with the size, code page and bytes from the data entry, and appends
// it to the list.
bool readLeaf(TreeWalk& w, std::uint32_t offset, const ImageResource& path) {
  const unsigned char* entry = bytesAt(w.image, std::uint64_t(w.base) + offset, kResDataEntryBytes);
  if (entry == nullptr) return refuse(w.outcome, kResourceEntryOutside);
  if (w.out->size() >= kMaxResources) return refuse(w.outcome, kTooManyResources);
  // The copy of `path` below duplicates its strings, so they are charged again here. A 3-unit name
  // costs 3 when read and 3 more for each language under it.
  if (!takeNameUnits(w, path.type.text.size() + path.name.text.size() + path.language.text.size())) return false;
  ImageResource r = path;
  r.size = le::read32(entry + 4);
  r.codePage = le::read32(entry + 8);
  // An empty resource keeps a null `bytes`, and its RVA is not looked at.
  if (r.size != 0) {
    // Unlike the offsets within the tree, this address is an RVA counted from the image's start,
    // so the tree's base is not added.
    r.bytes = bytesAt(w.image, le::read32(entry), r.size);
    if (r.bytes == nullptr) return refuse(w.outcome, kResourceDataOutside);
  }
  w.out->push_back(std::move(r));
  return true;
}

// One directory at `level` (0 types, 1 names, 2 languages). The depth is
// fixed, so a tree whose entries point back up cannot recurse for ever.
bool readDirectory(TreeWalk& w, std::uint32_t offset, int level, ImageResource& path) {
  const std::uint64_t at = std::uint64_t(w.base) + offset;
  const unsigned char* dir = bytesAt(w.image, at, kResDirectoryBytes);
  if (dir == nullptr) return refuse(w.outcome, kResourceDirectoryOutside);
  const std::uint32_t count = std::uint32_t(le::read16(dir + kResDirNamedCount)) + le::read16(dir + kResDirIdCount);
  if (count == 0) return true;  // an empty directory may end its section
  const unsigned char* entries = bytesAt(w.image, at + kResDirectoryBytes, std::uint64_t(count) * kResEntryBytes);
  if (entries == nullptr) return refuse(w.outcome, kResourceEntriesOutside);
  for (std::uint32_t i = 0; i < count; ++i) {
    // The fixed depth alone does not bound the work, as entries may share a subdirectory. If 256
    // types all led to one directory of 256 names, those two levels alone would take 256 + 256 *
    // 256 = 65,792 visits, past the limit of 65,536.
    if (++w.entriesSeen > kMaxResourceTreeEntries) return refuse(w.outcome, kTooManyTreeEntries);
    const unsigned char* e = entries + i * kResEntryBytes;
    // `path` is one object shared by the whole walk. Each level overwrites only its own key, so
    // when a leaf is reached the three keys describe the way down to it.
    ResourceKey* key = level == 0 ? &path.type : level == 1 ? &path.name : &path.language;
    if (!readKey(w, le::read32(e), key)) return false;
    const std::uint32_t target = le::read32(e + 4);
    const bool isDirectory = (target & kResIsDirectory) != 0;
    // Levels 0 and 1 must lead to directories and level 2 to data entries; a tree of another shape
    // is refused.
    if (level + 1 < kResLevels) {
      if (!isDirectory) return refuse(w.outcome, kDataAboveLanguage);
      if (!readDirectory(w, target & ~kResIsDirectory, level + 1, path)) return false;
    } else {
      if (isDirectory) return refuse(w.outcome, kTreeTooDeep);
      if (!readLeaf(w, target, path)) return false;
    }
  }
  return true;
}

// Sorted resources grouped the way the tree nests them.
struct NameGroup {
  std::size_t first = 0, count = 0;  // languages: resources[first, first + count)
  std::uint64_t directory = 0;       // offset of its language directory
};
// Groups are index ranges into the sorted list rather than copies, so that list must not be
// reordered while they are in use.
struct TypeGroup {
  std::vector<NameGroup> names;
  std::uint64_t directory = 0;  // offset of its name directory
};

// For example, a directory of 3 entries takes 16 + 3 * 8 = 40 bytes.
std::uint64_t directoryBytes(std::size_t entries) { return kResDirectoryBytes + entries * kResEntryBytes; }

// Names and data entries may be addressed with 31 bits only.
constexpr std::uint64_t kMaxTreeOffset = 0x7FFFFFFF;

// Writes only the header's two counts; the entries are put separately, and named ones must come
// first, as the sorted order provides.
void putDirectory(std::vector<unsigned char>& tree, std::uint64_t at, std::size_t named, std::size_t ids) {
  // Characteristics, time stamp and version stay 0: the output must depend
  // on its inputs alone.
  le::write16(&tree[at + kResDirNamedCount], static_cast<std::uint16_t>(named));
  le::write16(&tree[at + kResDirIdCount], static_cast<std::uint16_t>(ids));
}

// Lays out the strings of every named key and fills the entry fields.
struct TreeWriter {
  std::vector<unsigned char>& tree;
  // Starts right behind the data entries and moves on with each string written.
  std::uint64_t nextString;

  // Gives the name field for a key, appending its string when it has one. With `nextString` at
  // 200, a 4-unit name puts its length at 200 and its units at 202 to 209, moves `nextString` to
  // 210 and yields 0x800000C8. Equal names are not shared; each use writes its own string.
  std::uint32_t keyField(const ResourceKey& key) {
    if (key.isId) return key.id;
    const std::uint64_t at = nextString;
    nextString += 2 + 2 * key.text.size();
    if (tree.size() < nextString) tree.resize(nextString);
    le::write16(&tree[at], static_cast<std::uint16_t>(key.text.size()));
    for (std::size_t i = 0; i < key.text.size(); ++i) le::write16(&tree[at + 2 + 2 * i], key.text[i]);
    // The top bit is free for the flag only while the offset stays within 31 bits; layOutResources
    // checks that once the entries are written.
    return static_cast<std::uint32_t>(at) | kResIsString;
  }
  // `target` is stored as given, so the caller sets the directory bit when the entry leads to a
  // directory.
  void putEntry(std::uint64_t at, const ResourceKey& key, std::uint32_t target) {
    const std::uint32_t field = keyField(key);  // first: it may grow the tree
    le::write32(&tree[at], field);
    le::write32(&tree[at + 4], target);
  }
};

std::size_t namedCount(const std::vector<ResourceKey>& keys) {
  return static_cast<std::size_t>(
      std::count_if(keys.begin(), keys.end(), [](const ResourceKey& k) { return !k.isId; }));
}
}  // namespace

// The directory's size only tells whether there is a table; while walking, bytesAt bounds the
// reads. After a refusal the list may still hold the resources read before it.
bool readResources(const PeImage& image, std::vector<ImageResource>* resources, Outcome* outcome) {
  resources->clear();
  if (image.directoryCount <= kDirResource || image.directories[kDirResource].size == 0) return true;
  TreeWalk walk{image, image.directories[kDirResource].address, resources, 0, 0, outcome};
  ImageResource path;
  return readDirectory(walk, 0, 0, path);
}

// Works in passes, since entries point forward to things not yet written: sort and group, fix the
// offsets, write directories and names, then place the data. A single resource with numeric keys
// gets its root at 0, name directory at 24, language directory at 48, data entry at 72 and data at
// 88.
bool layOutResources(std::vector<ImageResource>* resources, std::uint32_t sectionRva, ResourceLayout* layout,
                     Outcome* outcome) {
  std::vector<ImageResource>& all = *resources;
  auto order = [](const ImageResource& a, const ImageResource& b) {
    return std::tie(a.type, a.name, a.language) < std::tie(b.type, b.name, b.language);
  };
  // Sorting gives the order that lookups need and brings equal keys together, which the grouping
  // and the duplicate check below rely on. It happens in the caller's list, which stays sorted
  // even when the layout is refused.
  std::stable_sort(all.begin(), all.end(), order);
  if (all.size() > kMaxResources) return refuse(outcome, kTooManyToLayOut);
  std::vector<TypeGroup> types;
  std::vector<ResourceKey> typeKeys;
  for (std::size_t i = 0; i < all.size(); ++i) {
    const bool newType = i == 0 || all[i].type != all[i - 1].type;
    // A new type starts a new name as well; otherwise name 1 of one type and name 1 of the next
    // would fall into one group.
    const bool newName = newType || all[i].name != all[i - 1].name;
    if (!newName && all[i].language == all[i - 1].language) {
      return refuse(outcome, kResourceTwice);
    }
    if (newType) {
      types.emplace_back();
      typeKeys.push_back(all[i].type);
    }
    // The count starts at 0 because the line below counts this first resource too.
    if (newName) types.back().names.push_back({i, 0, 0});
    ++types.back().names.back().count;
  }

  // Directories breadth first, then the data entries, then the names.
  std::uint64_t offset = directoryBytes(types.size());
  // Two types with one and two names give a root of 32 bytes, name directories at 32 and 56, and
  // the first language directory at 88.
  for (TypeGroup& t : types) {
    t.directory = offset;
    offset += directoryBytes(t.names.size());
  }
  for (TypeGroup& t : types) {
    for (NameGroup& n : t.names) {
      n.directory = offset;
      offset += directoryBytes(n.count);
    }
  }
  // The data entry of sorted resource i sits at `dataEntries` + 16 * i. The language entries and
  // the data pass below both compute it so, and must stay in step.
  const std::uint64_t dataEntries = offset;
  offset += all.size() * kResDataEntryBytes;

  std::vector<unsigned char>& tree = layout->tree;
  // Drops what an earlier layout left and covers everything up to the names; keyField grows the
  // tree for those.
  tree.assign(offset, 0);
  TreeWriter writer{tree, offset};
  putDirectory(tree, 0, namedCount(typeKeys), types.size() - namedCount(typeKeys));
  for (std::size_t t = 0; t < types.size(); ++t) {
    const TypeGroup& type = types[t];
    writer.putEntry(kResDirectoryBytes + t * kResEntryBytes, typeKeys[t],
                    static_cast<std::uint32_t>(type.directory) | kResIsDirectory);
    std::vector<ResourceKey> nameKeys;
    for (const NameGroup& n : type.names) nameKeys.push_back(all[n.first].name);
    putDirectory(tree, type.directory, namedCount(nameKeys), nameKeys.size() - namedCount(nameKeys));
    for (std::size_t n = 0; n < type.names.size(); ++n) {
      const NameGroup& name = type.names[n];
      writer.putEntry(type.directory + kResDirectoryBytes + n * kResEntryBytes, nameKeys[n],
                      static_cast<std::uint32_t>(name.directory) | kResIsDirectory);
      std::vector<ResourceKey> languageKeys;
      for (std::size_t l = 0; l < name.count; ++l) languageKeys.push_back(all[name.first + l].language);
      putDirectory(tree, name.directory, namedCount(languageKeys), name.count - namedCount(languageKeys));
      for (std::size_t l = 0; l < name.count; ++l) {
        // `name.first` + l is the resource's place in the sorted list. The target goes in without
        // the directory bit, which marks it as a data entry.
        const std::uint64_t entry = dataEntries + (name.first + l) * kResDataEntryBytes;
        writer.putEntry(name.directory + kResDirectoryBytes + l * kResEntryBytes, languageKeys[l],
                        static_cast<std::uint32_t>(entry));
      }
    }
  }
  if (writer.nextString > kMaxTreeOffset) return refuse(outcome, kTreeNamesPast2GiB);
  // From here on the tree keeps its size: the data starts right behind it, and its padded end is
  // already aligned.
  tree.resize(alignUp(writer.nextString, kResourceDataAlignment), 0);

  // The data, each piece aligned, in tree order.
  layout->dataOffsets.clear();
  offset = tree.size();
  for (std::size_t i = 0; i < all.size(); ++i) {
    // With a tree of 88 bytes and pieces of 5 and 3 bytes, the first goes at 88 and ends at 93,
    // the second goes at 96, and the whole is 99 bytes.
    offset = alignUp(offset, kResourceDataAlignment);
    layout->dataOffsets.push_back(offset);
    const std::uint64_t rva = sectionRva + offset;
    // Tests the end of the piece, not just its start, and in 64 bits, so that the sum cannot wrap
    // before it is compared.
    if (rva + all[i].size > 0xFFFFFFFFull) return refuse(outcome, kResourcesPast4GiB);
    unsigned char* entry = &tree[dataEntries + i * kResDataEntryBytes];
    // The RVA has `sectionRva` built in, so the tree is right only for a section placed at that
    // address.
    le::write32(entry, static_cast<std::uint32_t>(rva));
    le::write32(entry + 4, all[i].size);
    le::write32(entry + 8, all[i].codePage);
    offset += all[i].size;
  }
  // The end of the last piece, without padding after it. An empty list gives 16 bytes, an empty
  // root directory.
  layout->bytes = offset;
  return true;
}

// Keeps the others in their order, but shifts them within the vector, so pointers obtained from
// findResource no longer hold.
void removeResources(std::vector<ImageResource>* resources, const ResourceKey& type) {
  resources->erase(
      std::remove_if(resources->begin(), resources->end(), [&](const ImageResource& r) { return r.type == type; }),
      resources->end());
}

// The language is not compared, so the resource goes in each language it has.
void removeResources(std::vector<ImageResource>* resources, const ResourceKey& type, const ResourceKey& name) {
  resources->erase(std::remove_if(resources->begin(), resources->end(),
                                  [&](const ImageResource& r) { return r.type == type && r.name == name; }),
                   resources->end());
}

// The result points into `resources` and holds only until that vector changes. First means list
// order, which after readResources is the file's own tree order.
const ImageResource* findResource(const std::vector<ImageResource>& resources, const ResourceKey& type) {
  for (const ImageResource& r : resources) {
    if (r.type == type) return &r;
  }
  return nullptr;
}

// Where the resource exists in several languages, the one listed first is returned.
const ImageResource* findResource(const std::vector<ImageResource>& resources, const ResourceKey& type,
                                  const ResourceKey& name) {
  for (const ImageResource& r : resources) {
    if (r.type == type && r.name == name) return &r;
  }
  return nullptr;
}

// Only the address of the string's characters is kept, so changing the string can invalidate the
// resource as surely as destroying it. The code page stays 0.
ImageResource neutralResource(ResourceKey type, ResourceKey name, const std::string& bytes) {
  ImageResource r;
  r.type = std::move(type);
  r.name = std::move(name);
  r.language = ResourceKey::number(kLanguageNeutral);
  r.bytes = reinterpret_cast<const unsigned char*>(bytes.data());
  r.size = static_cast<std::uint32_t>(bytes.size());
  return r;
}

ImageResource neutralResource(std::uint16_t type, std::uint16_t name, const std::string& bytes) {
  return neutralResource(ResourceKey::number(type), ResourceKey::number(name), bytes);
}

}  // namespace image
