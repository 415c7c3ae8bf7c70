// File access for the packer: whole small files in and out, the head of a
// file, any file read piece by piece or mapped whole, a file written piece by
// piece and put in place under its name when complete, file identity, and
// the system's text for an error. The header is free of system
// headers, so the packer's other parts say what they do in plain terms and
// the same header can stand over another system's calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace pack {

// "The system cannot find the file specified. (error 2)": the system's text
// for `code`, as one line.
std::string systemMessage(std::uint32_t code);
// The same for the error of the system call that failed last on this thread.
std::string lastSystemError();

// Files are read and written in pieces of this size, through one buffer.
constexpr std::size_t kIoPieceBytes = 1 << 20;

enum PieceRead {
  kPiecesRead = 0,    // every byte up to the end of the file was handed out
  kPiecesUnreadable,  // the file could not be opened or read (`error` says why)
  kPiecesStopped,     // `take` returned false
};
// Every read below opens a regular file only: a FIFO, a device, a socket
// or a folder is refused by what it is ("it is a FIFO, not a regular
// file"), without waiting for a writer a FIFO may never get, and without
// reading /dev/zero or a pipe that never ends.

// Reads the file at `path` from its start to its end, handing every piece of
// at most kIoPieceBytes to `take` in order. The pieces live in one buffer of
// the calling thread's, valid until `take` returns.
// At most `maxBytes` bytes are read, the file's end counting as reached
// there.
// Reading begins `offset` bytes into the file.
PieceRead readFileInPieces(const std::wstring& path,
                           const std::function<bool(const unsigned char* bytes, std::size_t count)>& take,
                           std::string* error, std::uint64_t maxBytes = UINT64_MAX, std::uint64_t offset = 0);

// Whole file into `bytes`, if it holds at most `maxBytes`: the budget
// applies as it is read, so a larger file (a sparse one of gigabytes
// included) costs at most maxBytes + 1 bytes of memory before it is refused.
enum class WholeRead {
  kRead,
  kUnreadable,  // `error` holds the system's message, or what the file is
  kTooLarge,    // more than maxBytes
};
WholeRead readWholeFile(const std::wstring& path, std::uint64_t maxBytes, std::string* bytes, std::string* error);

// Up to `count` bytes from `offset`; `bytes` holds what the file has there.
bool readFilePiece(const std::wstring& path, std::uint64_t offset, std::size_t count, std::string* bytes,
                   std::string* error);

// A file being written: created (replacing one that is there), written in
// order, closed. Every function sets `error` to the system's message when it
// fails; closeOutput releases the file whatever happened before. A program
// (`executable`) gets the mode a linker gives one where the system has
// modes (0777 less the umask: 0755), any other file 0666 less the umask.
struct OutputFile {
  void* handle = nullptr;
};
enum class OutputKind { kData, kProgram };
bool createOutput(const std::wstring& path, OutputFile* file, std::string* error, OutputKind kind = OutputKind::kData);
bool writeOutput(OutputFile& file, const void* bytes, std::size_t count, std::string* error);
bool closeOutput(OutputFile& file, std::string* error);

// A whole file mapped read-only into memory, for reading an image without
// copying it (a launcher can hold gigabytes). Empty files map to no bytes.
struct MappedFile {
  const unsigned char* bytes = nullptr;
  std::uint64_t size = 0;
  void* handle = nullptr;  // what the system needs to undo the mapping
  void* mapping = nullptr;
};
bool mapWholeFile(const std::wstring& path, MappedFile* file, std::string* error);
void unmapFile(MappedFile* file);

// The temporary name a file being written gets beside `path`, unique to
// this process: the file takes `path` only when it is complete.
std::wstring temporaryPathFor(const std::wstring& path);
// Gives the file at `path` a program's mode where the system has modes
// (0777 less the umask), as createOutput gives kProgram: for a launcher
// another tool wrote (a signed copy).
void giveProgramMode(const std::wstring& path);
// Renames `from` to `to`, replacing a file that is there.
bool replaceFile(const std::wstring& from, const std::wstring& to, std::string* error);
// Removes the file at `path` if it can; for cleaning up after a failure.
void removeFile(const std::wstring& path);

// Writes `bytes` to a new file `path` (replacing one that is there).
bool writeWholeFile(const std::wstring& path, const std::string& bytes, std::string* error);

// The volume and file index of an existing file: equal for two paths that
// name the same file, whatever their spelling (case, 8.3 names, links).
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  bool operator==(const FileIdentity& o) const { return volume == o.volume && index == o.index; }
};
bool fileIdentity(const std::wstring& path, FileIdentity* identity);

bool isDirectory(const std::wstring& path);

// Whether the existing file at `path` is read-only: marked so on Windows;
// on POSIX systems without write permission for this user, or for anyone
// (which a root user could still write, but which Wine shows as read-only;
// a read-only file system does not count). False when there is no such file.
bool isReadOnly(const std::wstring& path);

// One entry of a folder, as listFolder finds it: links are followed, and
// anything that is not a folder counts as a file; one that is neither a
// folder nor a regular file (a FIFO, a device, a socket) says what it is.
struct FolderEntry {
  std::wstring name;
  bool isFolder = false;
  const char* special = nullptr;  // "a FIFO", ...; nullptr for a folder, a regular file or a broken link
  std::uint64_t size = 0;         // of a file
  bool nameIsText = true;         // false: the system's name is no valid UTF-8 (it was read as U+FFFD)
};
// The entries of the folder `path` ("." and ".." left out), in the order
// the system lists them. False with `error` set when it cannot be listed.
bool listFolder(const std::wstring& path, std::vector<FolderEntry>* entries, std::string* error);

// Makes the folder at `path` (a full path) and every folder on the way to
// it; true when it exists as a folder afterwards.
bool makeFolders(const std::wstring& path);

}  // namespace pack
