// File access for the packer through POSIX calls (see file_io.h). Paths
// arrive as UTF-16 units in wide strings and go to the system as UTF-8.
#include "packer/file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "format/attached_format.h"
#include "packer/text_forms.h"

namespace pack {

namespace {

std::string systemPath(const std::wstring& path) { return utf8(path); }

// What a file that is not a regular one is, for a message.
const char* specialKind(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a pipe";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return S_ISREG(mode) ? nullptr : "no regular file";
}

// A regular file opened for reading; -1 with `error` set otherwise.
// O_NONBLOCK, so that opening a FIFO does not wait for a writer (it is
// refused right after); a regular file's reads ignore it.
int openForReading(const std::wstring& path, std::string* error) {
  const int fd = open(systemPath(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat info;
  if (fd < 0 || fstat(fd, &info) != 0) {
    *error = lastSystemError();
    if (fd >= 0) close(fd);
    return -1;
  }
  if (const char* kind = specialKind(info.st_mode)) {
    *error = std::string("it is ") + kind + ", not a regular file";
    close(fd);
    return -1;
  }
  return fd;
}

// Whole reads and writes: the system may hand over less than asked, or be
// interrupted by a signal.
bool readFully(int fd, unsigned char* bytes, std::size_t count, std::size_t* got) {
  *got = 0;
  while (*got < count) {
    const ssize_t n = read(fd, bytes + *got, count - *got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    // The end of the file is no failure: the result is true with *got below count, and callers
    // tell a short read by *got alone.
    if (n == 0) break;
    *got += static_cast<std::size_t>(n);
  }
  return true;
}
}  // namespace

// For code 2 on Linux this gives "No such file or directory (error 2)". The code is an errno
// value.
std::string systemMessage(std::uint32_t code) {
  return std::string(std::strerror(static_cast<int>(code))) + " (error " + std::to_string(code) + ")";
}

// Call it straight after the failed call, before a close or other cleanup that may change errno.
std::string lastSystemError() { return systemMessage(static_cast<std::uint32_t>(errno)); }

PieceRead readFileInPieces(const std::wstring& path,
                           const std::function<bool(const unsigned char* bytes, std::size_t count)>& take,
                           std::string* error, std::uint64_t maxBytes, std::uint64_t offset) {
  const int fd = openForReading(path, error);
  if (fd < 0) return kPiecesUnreadable;
  if (offset != 0 && lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
    *error = lastSystemError();
    close(fd);
    return kPiecesUnreadable;
  }
  PieceRead result = kPiecesRead;
  // A buffer of the call's own: the archive writer reads the files of
  // several groups at once. Not filled: only what a read takes is touched.
  const std::unique_ptr<unsigned char[]> buffer(new unsigned char[kIoPieceBytes]);
  unsigned char* const piece = buffer.get();
  for (;;) {
    std::size_t got = 0;
    const std::size_t ask = maxBytes < kIoPieceBytes ? static_cast<std::size_t>(maxBytes) : kIoPieceBytes;
    if (ask == 0) break;
    if (!readFully(fd, piece, ask, &got)) {
      *error = lastSystemError();
      result = kPiecesUnreadable;
      break;
    }
    if (got == 0) break;
    maxBytes -= got;
    if (!take(piece, got)) {
      result = kPiecesStopped;
      break;
    }
  }
  close(fd);
  return result;
}

bool readFilePiece(const std::wstring& path, std::uint64_t offset, std::size_t count, std::string* bytes,
                   std::string* error) {
  bytes->assign(count, '\0');
  const int fd = openForReading(path, error);
  if (fd < 0) {
    bytes->clear();
    return false;
  }
  std::size_t got = 0;
  const bool ok = lseek(fd, static_cast<off_t>(offset), SEEK_SET) >= 0 &&
                  readFully(fd, reinterpret_cast<unsigned char*>(&(*bytes)[0]), count, &got);
  if (!ok) *error = lastSystemError();
  close(fd);
  bytes->resize(ok ? got : 0);
  return ok;
}

bool createOutput(const std::wstring& path, OutputFile* file, std::string* error, OutputKind kind) {
  const mode_t mode = kind == OutputKind::kProgram ? 0777 : 0666;  // less the umask, as open applies it
  const int fd = open(systemPath(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) {
    *error = lastSystemError();
    file->handle = nullptr;
    return false;
  }
  // The descriptor plus one, so that descriptor 0 is no null handle.
  file->handle = reinterpret_cast<void*>(static_cast<std::intptr_t>(fd) + 1);
  return true;
}

namespace {
// Undoes the plus one of createOutput. The handle must not be null here, as that would give
// descriptor -1.
int descriptorOf(const OutputFile& file) { return static_cast<int>(reinterpret_cast<std::intptr_t>(file.handle) - 1); }
}  // namespace

// Returns true only when all the bytes are written. After a failure some may already be in the
// file, and the handle stays open for closeOutput.
bool writeOutput(OutputFile& file, const void* bytes, std::size_t count, std::string* error) {
  const char* p = static_cast<const char*>(bytes);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = write(descriptorOf(file), p + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    // A write that returns 0 sets no errno, so it is reported as a full disk rather than with a
    // stale code.
    if (n <= 0) {
      *error = n < 0 ? lastSystemError() : systemMessage(ENOSPC);
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The result matters: some file systems report a failed write only at close. The handle is cleared
// either way, so a second call does nothing and returns true.
bool closeOutput(OutputFile& file, std::string* error) {
  if (file.handle == nullptr) return true;
  const bool ok = close(descriptorOf(file)) == 0;
  if (!ok) *error = lastSystemError();
  file.handle = nullptr;
  return ok;
}

bool mapWholeFile(const std::wstring& path, MappedFile* file, std::string* error) {
  *file = MappedFile();
  const int fd = openForReading(path, error);
  struct stat info;
  if (fd < 0) return false;
  if (fstat(fd, &info) != 0) {
    *error = lastSystemError();
    close(fd);
    return false;
  }
  file->handle = reinterpret_cast<void*>(static_cast<std::intptr_t>(fd) + 1);
  file->size = static_cast<std::uint64_t>(info.st_size);
  if (file->size == 0) return true;
  void* view = mmap(nullptr, file->size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (view == MAP_FAILED) {
    *error = lastSystemError();
    unmapFile(file);
    return false;
  }
  file->bytes = static_cast<const unsigned char*>(view);
  return true;
}

// Copes with a file mapped in part or not at all, and resets it, so calling it again is harmless.
void unmapFile(MappedFile* file) {
  if (file->bytes != nullptr) munmap(const_cast<unsigned char*>(file->bytes), file->size);
  if (file->handle != nullptr) close(static_cast<int>(reinterpret_cast<std::intptr_t>(file->handle) - 1));
  *file = MappedFile();
}

// For "out.exe" in process 1234 this is "out.exe.1234.partial". It lies in the same folder as the
// target, which lets replaceFile rename within one file system, and the process id keeps two
// running packers apart.
std::wstring temporaryPathFor(const std::wstring& path) {
  const std::string pid = std::to_string(getpid());
  return path + L"." + std::wstring(pid.begin(), pid.end()) + L".partial";
}

// rename puts the new file in place of an existing one in a single step, so other programs see
// either the old or the new. It fails across file systems.
bool replaceFile(const std::wstring& from, const std::wstring& to, std::string* error) {
  if (rename(systemPath(from).c_str(), systemPath(to).c_str()) == 0) return true;
  *error = lastSystemError();
  return false;
}

void giveProgramMode(const std::wstring& path) {
  const mode_t mask = umask(0);  // read, then put back: the packer's main thread alone sets it
  umask(mask);
  chmod(systemPath(path).c_str(), 0777 & ~mask);
}

// A failure goes unreported. A symbolic link is itself removed, not what it leads to.
void removeFile(const std::wstring& path) { unlink(systemPath(path).c_str()); }

// Device and inode together name a file, so two paths to it, through hard or symbolic links,
// compare equal. False when the path can't be looked up.
bool fileIdentity(const std::wstring& path, FileIdentity* identity) {
  struct stat info;
  if (stat(systemPath(path).c_str(), &info) != 0) return false;
  identity->volume = static_cast<std::uint64_t>(info.st_dev);
  identity->index = static_cast<std::uint64_t>(info.st_ino);
  return true;
}

bool isDirectory(const std::wstring& path) {
  struct stat info;
  return stat(systemPath(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool isReadOnly(const std::wstring& path) {
  const std::string system = systemPath(path);
  struct stat info;
  // A missing file is not read-only, so the caller may go on to create it.
  if (stat(system.c_str(), &info) != 0) return false;
  // A read-only file system is no mark of the file's: writing there fails
  // later with the system's own words.
  return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || (access(system.c_str(), W_OK) != 0 && errno == EACCES);
}

bool listFolder(const std::wstring& path, std::vector<FolderEntry>* entries, std::string* error) {
  entries->clear();
  const std::string folder = systemPath(path);
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) {
    *error = lastSystemError();
    return false;
  }
  bool ok = true;
  for (;;) {
    errno = 0;
    const dirent* found = readdir(dir);
    if (found == nullptr) {
      ok = errno == 0;
      if (!ok) *error = lastSystemError();
      break;
    }
    const std::string name = found->d_name;
    if (name == "." || name == "..") continue;
    FolderEntry e;
    const std::u16string text = format::utf16FromUtf8(name);
    e.name = wide(text);
    e.nameIsText = format::utf8FromUtf16(text) == name;
    // Links are followed, as Windows' listing shows what they lead to; one
    // that leads nowhere counts as an (unreadable) file, and one whose kind
    // cannot be told (a chain of links that loops) makes the folder unlistable.
    struct stat info;
    if (stat((folder + "/" + name).c_str(), &info) == 0) {
      e.isFolder = S_ISDIR(info.st_mode);
      e.special = e.isFolder ? nullptr : specialKind(info.st_mode);
      e.size = e.isFolder ? 0 : static_cast<std::uint64_t>(info.st_size);
    } else if (errno != ENOENT) {
      *error = lastSystemError();
      ok = false;
      break;
    }
    entries->push_back(std::move(e));
  }
  closedir(dir);
  return ok;
}

bool makeFolders(const std::wstring& path) {
  const std::string full = systemPath(path);
  // For "/a/b/c" this makes "/a" and "/a/b", and the last folder follows below. The search starts
  // at 1 to skip the root's slash. Failures are ignored here, since a missing parent makes the
  // final mkdir fail.
  for (std::size_t i = full.find('/', 1); i != std::string::npos; i = full.find('/', i + 1)) {
    mkdir(full.substr(0, i).c_str(), 0777);
  }
  if (mkdir(full.c_str(), 0777) == 0) return true;
  // A folder already there counts as success, but a file of that name does not.
  return errno == EEXIST && isDirectory(path);
}

}  // namespace pack
