// Files below a folder under a launcher's names, on POSIX (see
// output_tree.h): each part opened below the handle of the one before, with
// O_NOFOLLOW, so no symbolic link on the way is followed.
#include "packer/output_tree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <vector>

#include "format/attached_format.h"
#include "packer/path_forms.h"
#include "packer/text_forms.h"

namespace pack {

namespace {
std::vector<std::string> partsOf(const std::u16string& name) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= name.size(); ++i) {
    if (i < name.size() && name[i] != u'\\') continue;
    parts.push_back(utf8(name.substr(start, i - start)));
    start = i + 1;
  }
  return parts;
}

const char* specialKind(mode_t mode) {
  if (S_ISFIFO(mode)) return "a pipe";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "no regular file";
}

// What stands at `part` below `at`: why a file of the archive can't be
// written through it (a link, or not what the name needs there), or "" when
// it is missing or fit. `folder` is whether the name needs a folder there.
std::string whatStands(int at, const std::string& part, bool folder, const std::wstring& path) {
  struct stat info;
  if (fstatat(at, part.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return "";
  if (S_ISLNK(info.st_mode)) return "'" + printable(path) + "' is a symbolic link, which extract does not follow";
  if (folder && !S_ISDIR(info.st_mode)) return "'" + printable(path) + "' is not a folder";
  if (!folder && S_ISDIR(info.st_mode)) return "'" + printable(path) + "' is a folder";
  // Opened for writing, a FIFO waits for a reader and a device takes the
  // bytes somewhere else: extract writes regular files only.
  if (!folder && !S_ISREG(info.st_mode))
    return "'" + printable(path) + "' is " + specialKind(info.st_mode) +
           ", not a regular file, which extract does not write to";
  return "";
}

// Opens the folder the name's parts lead to, below `folder`, making the
// missing ones when `make`; -1 (with `error` set) when a part is missing
// (error empty: nothing is there yet) or can't be passed.
int openParents(const std::wstring& folder, const std::vector<std::string>& parts, bool make, std::string* error) {
  int at = open(utf8(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (at < 0) {
    *error = make ? "cannot open the folder '" + utf8(folder) + "': " + lastSystemError() : "";
    return -1;
  }
  std::wstring path = folder;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    path += kPathSeparator + wide(format::utf16FromUtf8(parts[i]));
    const std::string problem = whatStands(at, parts[i], true, path);
    if (!problem.empty()) {
      *error = problem;
      close(at);
      return -1;
    }
    if (make) mkdirat(at, parts[i].c_str(), 0777);
    const int next = openat(at, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    const int code = errno;
    close(at);
    if (next < 0) {
      *error = make || code != ENOENT ? "cannot open the folder '" + printable(path) + "': " + systemMessage(code) : "";
      return -1;
    }
    at = next;
  }
  return at;
}
}  // namespace

bool checkTreeTarget(const std::wstring& folder, const std::u16string& name, std::string* problem) {
  const std::vector<std::string> parts = partsOf(name);
  std::string why;
  const int at = openParents(folder, parts, false, &why);
  if (at < 0) {
    *problem = why;
    return why.empty();
  }
  why = whatStands(at, parts.back(), false, pathBelow(folder, name));
  close(at);
  *problem = why;
  return why.empty();
}

bool createTreeFile(const std::wstring& folder, const std::u16string& name, OutputFile* file, std::string* error) {
  file->handle = nullptr;
  const std::vector<std::string> parts = partsOf(name);
  const int at = openParents(folder, parts, true, error);
  if (at < 0) return false;
  // Checked again as it is opened: something may have taken the name since
  // the check. O_NONBLOCK, so that a FIFO put there fails (no reader) or
  // opens at once instead of waiting; it is then refused by what it is.
  const std::string problem = whatStands(at, parts.back(), false, pathBelow(folder, name));
  if (!problem.empty()) {
    close(at);
    *error = problem;
    return false;
  }
  const int fd =
      openat(at, parts.back().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666);
  const int code = errno;
  close(at);
  if (fd < 0) {
    *error = code == ELOOP ? "it is a symbolic link, which extract does not follow" : systemMessage(code);
    return false;
  }
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    *error = "it is no regular file, which extract does not write to";
    return false;
  }
  // A regular file's writes ignore O_NONBLOCK; cleared all the same, so the
  // descriptor is like every other one written.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // Held as file_io.cpp holds its descriptors: the descriptor plus one.
  file->handle = reinterpret_cast<void*>(static_cast<std::intptr_t>(fd) + 1);
  return true;
}

}  // namespace pack
