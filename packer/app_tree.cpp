// Walking and ordering the application folder (see app_tree.h).
#include "packer/app_tree.h"

#include <windows.h>

#include <algorithm>

#include "format/attached_format.h"
#include "packer/files.h"
#include "packer/pe_image.h"

namespace pack {

namespace {
bool walk(const std::wstring& root, const std::wstring& rel, std::vector<AppFile>* files,
          std::string* error) {
  const std::wstring dir = rel.empty() ? root : root + L"\\" + rel;
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileExW((longPath(dir) + L"\\*").c_str(), FindExInfoBasic, &found,
                              FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_NO_MORE_FILES) return true;  // empty
    *error = "cannot list the folder '" + utf8(dir) + "': " + systemMessage(code);
    return false;
  }
  bool ok = true;
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    const std::wstring childRel = rel.empty() ? name : rel + L"\\" + name;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      ok = walk(root, childRel, files, error);
    } else {
      AppFile f;
      f.name = units(childRel);
      f.path = root + L"\\" + childRel;
      f.size = (static_cast<std::uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
      files->push_back(std::move(f));
    }
  } while (ok && FindNextFileW(h, &found));
  if (ok && GetLastError() != ERROR_NO_MORE_FILES) {
    *error = "cannot list the folder '" + utf8(dir) + "': " + systemMessage(GetLastError());
    ok = false;
  }
  FindClose(h);
  return ok;
}

bool sameIgnoringCase(const std::u16string& a, const std::u16string& b) {
  return CompareStringOrdinal(reinterpret_cast<const wchar_t*>(a.data()), static_cast<int>(a.size()),
                              reinterpret_cast<const wchar_t*>(b.data()), static_cast<int>(b.size()),
                              TRUE) == CSTR_EQUAL;
}

bool lessIgnoringCase(const std::u16string& a, const std::u16string& b) {
  return CompareStringOrdinal(reinterpret_cast<const wchar_t*>(a.data()), static_cast<int>(a.size()),
                              reinterpret_cast<const wchar_t*>(b.data()), static_cast<int>(b.size()),
                              TRUE) == CSTR_LESS_THAN;
}
}  // namespace

bool collectAppFiles(const std::wstring& appDir, std::vector<AppFile>* files, std::string* error) {
  files->clear();
  std::wstring root = appDir;
  while (root.size() > 1 && (root.back() == L'\\' || root.back() == L'/')) root.pop_back();
  return walk(root, L"", files, error);
}

std::u16string mainProgramName(const std::wstring& given) {
  std::u16string name = units(given);
  std::replace(name.begin(), name.end(), u'/', u'\\');
  return name;
}

bool nameOrderLess(const std::u16string& a, const std::u16string& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i] == b[i]) continue;
    const unsigned x = a[i] == fmt::kSeparator ? 0u : a[i] + 1u;
    const unsigned y = b[i] == fmt::kSeparator ? 0u : b[i] + 1u;
    return x < y;
  }
  return a.size() < b.size();
}

bool checkProgramFile(const std::wstring& path, std::string* error) {
  std::string head, pe, readError;
  if (!readFilePiece(path, 0, kDosHeaderBytes, &head, &readError)) {
    *error = "cannot be read: " + readError;
    return false;
  }
  std::uint32_t offset = 0;
  PeProblem problem = peHeaderOffset(reinterpret_cast<const unsigned char*>(head.data()), head.size(),
                                     &offset);
  if (problem == kPeOk) {
    if (!readFilePiece(path, offset, kPeHeaderBytes, &pe, &readError)) {
      *error = "cannot be read: " + readError;
      return false;
    }
    problem = checkPeHeader(reinterpret_cast<const unsigned char*>(pe.data()), pe.size());
  }
  if (problem != kPeOk) {
    *error = std::string("is ") + describePeProblem(problem);
    return false;
  }
  return true;
}

bool orderAppFiles(std::vector<AppFile>* files, const std::u16string& mainName, std::string* error) {
  for (const AppFile& f : *files) {
    const fmt::NameProblem problem = fmt::checkName(f.name);
    if (problem != fmt::kNameOk) {
      *error = "the file '" + utf8(f.path) + "' cannot be packed: " + fmt::describeNameProblem(problem);
      return false;
    }
  }

  std::vector<const AppFile*> byFoldedName;
  for (const AppFile& f : *files) byFoldedName.push_back(&f);
  std::sort(byFoldedName.begin(), byFoldedName.end(),
            [](const AppFile* a, const AppFile* b) { return lessIgnoringCase(a->name, b->name); });
  for (std::size_t i = 1; i < byFoldedName.size(); ++i) {
    if (sameIgnoringCase(byFoldedName[i - 1]->name, byFoldedName[i]->name)) {
      *error = "the names '" + utf8(byFoldedName[i - 1]->name) + "' and '" +
               utf8(byFoldedName[i]->name) + "' differ only in case: on Windows they are one file";
      return false;
    }
  }

  const fmt::NameProblem mainProblem = fmt::checkName(mainName);
  if (mainProblem != fmt::kNameOk) {
    *error = "the main program '" + utf8(mainName) + "' cannot be named in the archive: " +
             fmt::describeNameProblem(mainProblem);
    return false;
  }
  auto main = std::find_if(files->begin(), files->end(),
                           [&](const AppFile& f) { return sameIgnoringCase(f.name, mainName); });
  if (main == files->end()) {
    *error = "the main program '" + utf8(mainName) + "' is not a file in the application folder";
    return false;
  }
  std::string why;
  if (!checkProgramFile(main->path, &why)) {
    *error = "the main program '" + utf8(main->path) + "' " + why;
    return false;
  }
  std::iter_swap(files->begin(), main);
  std::sort(files->begin() + 1, files->end(),
            [](const AppFile& a, const AppFile& b) { return nameOrderLess(a.name, b.name); });
  return true;
}

}  // namespace pack
