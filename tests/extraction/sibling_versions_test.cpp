// The sibling version folders a start finds beside its own, run in this
// process on real folders under Wine: which folders count (a sound index of
// the same application and another archive, complete where asked), which
// never do (another application, a damaged index, a name not of a
// version's form, the start's own folder in any case, a link), their order
// (newest index first), and a version place with a tail below the
// version's component.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/versions/sibling_versions.h"
#include "format/dir_index.h"
#include "format/launcher_identity.h"
#include "tests/support/fixtures.h"

using namespace launcher;
using namespace testsupport;

namespace {

format::Identity identity(unsigned char seed) {
  format::Identity id{};
  for (std::size_t i = 0; i < id.size(); ++i) id[i] = static_cast<unsigned char>(seed + i);
  return id;
}

std::wstring versionOf(const format::Identity& archive) {
  const std::u16string v = format::versionIdentifier(archive);
  return std::wstring(v.begin(), v.end());
}

// An index of one file in `directory` (made with its parents), its
// last-write time `written`.
void writeIndex(const std::wstring& directory, const format::Identity& application, const format::Identity& archive,
                bool complete, std::uint64_t written) {
  for (std::size_t cut = directory.find(L'\\', 3);; cut = directory.find(L'\\', cut + 1)) {
    CreateDirectoryW(directory.substr(0, cut).c_str(), nullptr);
    if (cut == std::wstring::npos) break;
  }
  format::IndexHeader h;
  h.complete = complete;
  h.application = application;
  h.archive = archive;
  h.count = 1;
  format::IndexRecord r;
  r.name = u"app.exe";
  r.entry.nameUnits = r.name.size();
  r.entry.size = 3;
  ASSERT_TRUE(writeFile(directory + L"\\.ormix-index", format::encodeIndex(h, {r})));
  HANDLE f = CreateFileW((directory + L"\\.ormix-index").c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0,
                         nullptr);
  FILETIME t{static_cast<DWORD>(written), static_cast<DWORD>(written >> 32)};
  SetFileTime(f, nullptr, nullptr, &t);
  CloseHandle(f);
}

std::vector<std::wstring> found(const std::wstring& own, const format::LauncherSettings& settings, bool completeOnly) {
  static SiblingVersions siblings;
  std::vector<std::wstring> out;
  const std::size_t count = findSiblingVersions(&siblings, own.c_str(), settings, completeOnly);
  for (std::size_t i = 0; i < count; ++i) out.push_back(siblings.items[i].directory);
  releaseSiblingVersions(&siblings);
  return out;
}

const std::uint64_t kDay = 864000000000ull;
const std::uint64_t kLongAgo = 130000000000000000ull;

TEST(SiblingVersions, OnlySoundIndexesOfTheApplicationCountNewestFirst) {
  const std::wstring versions = freshDir(L"siblings") + L"\\MyApp";
  const format::Identity app = identity(1), other = identity(90);
  format::LauncherSettings settings;
  settings.identified = true;
  settings.application = app;
  settings.archive = identity(10);
  settings.versionPlaced = true;
  const std::wstring own = versions + L"\\" + versionOf(settings.archive);
  writeIndex(own, app, identity(11), true, kLongAgo + 9 * kDay);  // the own folder is never its own sibling

  const std::wstring older = versions + L"\\" + versionOf(identity(20));
  const std::wstring newer = versions + L"\\" + versionOf(identity(30));
  const std::wstring incomplete = versions + L"\\" + versionOf(identity(40));
  writeIndex(older, app, identity(20), true, kLongAgo + 1 * kDay);
  writeIndex(newer, app, identity(30), true, kLongAgo + 3 * kDay);
  writeIndex(incomplete, app, identity(40), false, kLongAgo + 2 * kDay);
  writeIndex(versions + L"\\" + versionOf(identity(50)), other, identity(50), true, kLongAgo);  // another application
  writeIndex(versions + L"\\notversion12", app, identity(60), true, kLongAgo);                  // not a version's name
  writeIndex(versions + L"\\0123456789abc", app, identity(61), true, kLongAgo);                 // 13 digits
  std::wstring ownUpper = versionOf(settings.archive);
  for (wchar_t& c : ownUpper) c = static_cast<wchar_t>(towupper(c));
  const std::wstring damaged = versions + L"\\" + versionOf(identity(70));
  writeIndex(damaged, app, identity(70), true, kLongAgo);
  std::string bytes = readFile(damaged + L"\\.ormix-index");
  bytes[bytes.size() - 1] ^= 1;
  writeFile(damaged + L"\\.ormix-index", bytes);
  ASSERT_TRUE(writeFile(versions + L"\\" + versionOf(identity(80)), "a file of a version's name"));

  EXPECT_EQ(found(own, settings, true), (std::vector<std::wstring>{newer, older}));
  EXPECT_EQ(found(own, settings, false), (std::vector<std::wstring>{newer, incomplete, older}));

  // The own folder's name in upper case is still the own folder (Windows
  // takes it for the same): nothing new. A link named as a version is not
  // followed (where Wine can make one).
  const std::wstring link = versions + L"\\" + versionOf(identity(31));
  if (CreateSymbolicLinkW(link.c_str(), newer.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY)) {
    EXPECT_NE(GetFileAttributesW(link.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT, 0u) << "a link Wine shows as a folder";
    EXPECT_EQ(found(own, settings, true), (std::vector<std::wstring>{newer, older}));
  }

  // Without a recorded place, or with the own identifier not where the
  // place says, a start looks at nothing.
  format::LauncherSettings unplaced = settings;
  unplaced.versionPlaced = false;
  EXPECT_TRUE(found(own, unplaced, false).empty());
  EXPECT_TRUE(found(versions + L"\\" + versionOf(identity(99)), settings, false).empty());
  EXPECT_TRUE(found(own + L"x", settings, false).empty());
}

TEST(SiblingVersions, ATailBelowTheVersionIsFollowedOnlyThroughPlainFolders) {
  const std::wstring versions = freshDir(L"siblings-tail");
  const format::Identity app = identity(1);
  format::LauncherSettings settings;
  settings.identified = true;
  settings.application = app;
  settings.archive = identity(10);
  settings.versionPlaced = true;
  settings.versionTailUnits = 4;  // "\bin"
  const std::wstring own = versions + L"\\" + versionOf(settings.archive) + L"\\bin";
  const std::wstring sibling = versions + L"\\" + versionOf(identity(20)) + L"\\bin";
  writeIndex(sibling, app, identity(20), true, kLongAgo);
  writeIndex(versions + L"\\" + versionOf(identity(30)), app, identity(30), true, kLongAgo);  // no bin below
  EXPECT_EQ(found(own, settings, true), (std::vector<std::wstring>{sibling}));
}

}  // namespace
