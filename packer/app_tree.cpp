// Walking and ordering the application folder (see app_tree.h).
#include "packer/app_tree.h"

#include <algorithm>

#include "format/attached_format.h"
#include "format/dir_index.h"
#include "format/name_rules.h"
#include "packer/file_io.h"
#include "packer/name_collisions.h"
#include "packer/path_forms.h"
#include "packer/pe_check.h"
#include "packer/text_forms.h"

namespace pack {

namespace {
// Messages name a file or folder below the application folder by its name
// inside the application (as `list` shows it), the folder itself as the
// user wrote it.
bool walk(const std::wstring& root, const std::u16string& rel, std::vector<AppFile>* files, std::string* error) {
  const std::wstring dir = rel.empty() ? root : pathBelow(root, rel);
  std::vector<FolderEntry> entries;
  std::string why;
  if (!listFolder(dir, &entries, &why)) {
    *error = rel.empty() ? "cannot list the application folder '" + utf8(root) + "': " + why
                         : "cannot list the folder '" + utf8(rel) + "' of the application: " + why;
    return false;
  }
  for (const FolderEntry& entry : entries) {
    const std::wstring path = dir + kPathSeparator + entry.name;
    const std::u16string childRel = rel.empty() ? units(entry.name) : rel + u'\\' + units(entry.name);
    // Only a Linux folder can hold such a name (as Wine shows it too); in an
    // archive name the backslash would start a new folder.
    if (entry.name.find(L'\\') != std::wstring::npos) {
      *error = "the file '" + utf8(childRel) +
               "' cannot be packed: its name holds a backslash, which the launcher would take for a folder";
      return false;
    }
    if (!entry.nameIsText) {
      *error = "the file '" + utf8(childRel) + "' cannot be packed: its name is not valid UTF-8";
      return false;
    }
    // Read as a file, a FIFO would wait for a writer, a device would never
    // end: neither is an application's file.
    if (entry.special != nullptr) {
      *error = "the file '" + utf8(childRel) + "' cannot be packed: it is " + entry.special + ", not a regular file";
      return false;
    }
    if (entry.isFolder) {
      // Checked before the folder is listed, which Windows would do under
      // another name, or as a device. (Reading such a file from a Linux
      // folder through Wine reads the device instead: AUX and COM1 never end.)
      const format::Code problem = format::checkNamePart(units(entry.name));
      if (problem != format::kOk) {
        *error = "the folder '" + utf8(childRel) + "' cannot be packed: " + format::outcomeName(problem);
        return false;
      }
      if (!walk(root, childRel, files, error)) return false;
    } else {
      AppFile f;
      f.name = childRel;
      f.path = path;
      f.size = entry.size;
      files->push_back(std::move(f));
    }
  }
  return true;
}
}  // namespace

bool collectAppFiles(const std::wstring& appDir, std::vector<AppFile>* files, std::string* error) {
  // Entries from an earlier call are dropped. When the walk fails, the files found up to that
  // point stay in the vector, so its contents count only after a true result.
  files->clear();
  std::wstring root = appDir;
  while (root.size() > 1 && (root.back() == L'\\' || root.back() == L'/')) root.pop_back();
  return walk(root, u"", files, error);
}

std::u16string mainProgramName(const std::wstring& given, const std::wstring& appDir,
                               const std::vector<AppFile>& files) {
  std::u16string name = units(given);
  std::replace(name.begin(), name.end(), u'/', u'\\');
  while (name.size() > 2 && name[0] == u'.' && name[1] == u'\\') name.erase(0, 2);
  // The match ignores case and the name is returned in the user's spelling; orderAppFiles looks it
  // up the same way. For example, './bin/app.exe' has become 'bin\app.exe' by now.
  for (const AppFile& f : files) {
    if (sameIgnoringCase(f.name, name)) return name;
  }
  std::wstring root = fullPath(appDir), full = fullPath(given);
  while (!root.empty() && root.back() == kPathSeparator) root.pop_back();
  // With root 'C:\app' (6 units), 'C:\app\bin\a.exe' has a separator at index 6, and from index 7
  // on it reads 'bin\a.exe'. 'C:\app2\a.exe' has '2' there and is turned down, although it starts
  // with the same text. The size test comes first so that the index exists and something follows
  // the separator.
  if (full.size() > root.size() + 1 && full[root.size()] == kPathSeparator &&
      samePath(full.substr(0, root.size()), root)) {
    std::u16string below = units(full.substr(root.size() + 1));
    std::replace(below.begin(), below.end(), static_cast<char16_t>(kPathSeparator), u'\\');
    return below;
  }
  return name;
}

bool nameOrderLess(const std::u16string& a, const std::u16string& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i] == b[i]) continue;
    // Adding one to every other unit leaves 0 free for the separator. So 'a\z' sorts before 'a-b'
    // (0 against 46), though the backslash has the higher code. The sum is an unsigned int, so
    // unit 0xFFFF becomes 0x10000 and doesn't wrap.
    const unsigned x = a[i] == format::kSeparator ? 0u : a[i] + 1u;
    const unsigned y = b[i] == format::kSeparator ? 0u : b[i] + 1u;
    return x < y;
  }
  // Equal names give false here, as std::sort requires; otherwise the shorter name, which begins
  // the longer one, goes first.
  return a.size() < b.size();
}

namespace {
char16_t foldAscii(char16_t unit) { return unit >= u'A' && unit <= u'Z' ? unit + (u'a' - u'A') : unit; }

// -1, 0 or 1 as [a, aEnd) sorts before, with or after [b, bEnd), ASCII letters folded.
int compareFolded(const char16_t* a, const char16_t* aEnd, const char16_t* b, const char16_t* bEnd) {
  for (; a != aEnd && b != bEnd; ++a, ++b) {
    const char16_t x = foldAscii(*a), y = foldAscii(*b);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a != aEnd) return 1;
  return b != bEnd ? -1 : 0;
}
}  // namespace

bool packOrderLess(const std::u16string& a, const std::u16string& b) {
  const std::size_t aPart = a.rfind(format::kSeparator) + 1;  // npos + 1 == 0
  const std::size_t bPart = b.rfind(format::kSeparator) + 1;
  std::size_t aDot = a.rfind(u'.');
  std::size_t bDot = b.rfind(u'.');
  if (aDot == std::u16string::npos || aDot < aPart) aDot = a.size();
  if (bDot == std::u16string::npos || bDot < bPart) bDot = b.size();
  const char16_t* x = a.data();
  const char16_t* y = b.data();
  const int byExtension = compareFolded(x + aDot, x + a.size(), y + bDot, y + b.size());
  if (byExtension != 0) return byExtension < 0;
  const int byPart = compareFolded(x + aPart, x + a.size(), y + bPart, y + b.size());
  if (byPart != 0) return byPart < 0;
  return nameOrderLess(a, b);
}

bool checkProgramFile(const std::wstring& path, std::string* error, std::uint16_t* machine) {
  std::string head, pe, readError;
  if (!readFilePiece(path, 0, kDosHeaderBytes, &head, &readError)) {
    *error = "cannot be read: " + readError;
    return false;
  }
  std::uint32_t offset = 0;
  std::uint16_t built = 0;
  PeProblem problem = peHeaderOffset(reinterpret_cast<const unsigned char*>(head.data()), head.size(), &offset);
  if (problem == kPeOk) {
    if (!readFilePiece(path, offset, kPeHeaderBytes, &pe, &readError)) {
      *error = "cannot be read: " + readError;
      return false;
    }
    problem = checkPeHeader(reinterpret_cast<const unsigned char*>(pe.data()), pe.size(), &built);
  }
  if (problem != kPeOk) {
    *error = std::string("is ") + describePeProblem(problem);
    return false;
  }
  if (machineFit(built) == MachineFit::kNowhere) {
    *error = "is built for " + describeMachine(built) +
             ", which no Windows that runs the 64-bit launcher runs (x64, x86 and ARM64 programs can be packed)";
    return false;
  }
  if (machine != nullptr) *machine = built;
  return true;
}

bool orderAppFiles(std::vector<AppFile>* files, const std::u16string& mainName, std::string* error,
                   std::uint16_t* mainMachine) {
  for (const AppFile& f : *files) {
    const format::Code problem = format::checkName(f.name);
    if (problem != format::kOk) {
      *error = "the file '" + utf8(f.name) + "' cannot be packed: " + format::outcomeName(problem);
      return false;
    }
    if (format::nameTakenByIndex(f.name.data(), f.name.size())) {
      *error = "the file '" + utf8(f.name) +
               "' cannot be packed: a name at the top of the application that begins with '" +
               utf8(std::u16string(format::kIndexNamePrefix)) +
               "' is the launcher's own (its extraction folder's index goes there)";
      return false;
    }
  }

  // In name order, so that the same folder always reports the same pair.
  std::vector<const AppFile*> byName;
  for (const AppFile& f : *files) byName.push_back(&f);
  std::sort(byName.begin(), byName.end(),
            [](const AppFile* a, const AppFile* b) { return nameOrderLess(a->name, b->name); });
  NameSet names;
  for (const AppFile* f : byName) {
    if (!addName(names, f->name, "the file '" + utf8(f->name) + "'", error)) return false;
  }

  const format::Code mainProblem = format::checkName(mainName);
  if (mainProblem != format::kOk) {
    *error =
        "the main program '" + utf8(mainName) + "' cannot be named in the archive: " + format::outcomeName(mainProblem);
    return false;
  }
  auto main =
      std::find_if(files->begin(), files->end(), [&](const AppFile& f) { return sameIgnoringCase(f.name, mainName); });
  if (main == files->end()) {
    *error = "the main program '" + utf8(mainName) + "' is not a file in the application folder";
    return false;
  }
  std::string why;
  if (!checkProgramFile(main->path, &why, mainMachine)) {
    *error = "the main program '" + utf8(main->name) + "' " + why;
    return false;
  }
  std::iter_swap(files->begin(), main);
  std::sort(files->begin() + 1, files->end(),
            [](const AppFile& a, const AppFile& b) { return packOrderLess(a.name, b.name); });
  return true;
}

}  // namespace pack
