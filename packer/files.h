// File access for the packer: whole small files in and out, the head of a
// file, full and long-path forms of user paths, file identity, and the
// system's text for an error code. Windows calls live here so that the rest
// of the packer can say what it does in plain terms.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace pack {

// "The system cannot find the file specified. (error 2)": the system's text
// for `code`, as one line.
std::string systemMessage(DWORD code);

// The absolute form of `path` (GetFullPathNameW): backslashes only, no "."
// or ".." parts. Empty when the system refuses the path.
std::wstring fullPath(const std::wstring& path);

// `path` in the form that lifts the MAX_PATH limit ("\\?\C:\..." or
// "\\?\UNC\server\share\..."), for opening files deep inside a tree.
std::wstring longPath(const std::wstring& path);

// Whole file into `bytes`. False with `error` (the system's message) set.
bool readWholeFile(const std::wstring& path, std::string* bytes, std::string* error);

// Up to `count` bytes from `offset`; `bytes` holds what the file has there.
bool readFilePiece(const std::wstring& path, std::uint64_t offset, std::size_t count,
                   std::string* bytes, std::string* error);

// Writes `bytes` to a new file `path` (replacing one that is there).
bool writeWholeFile(const std::wstring& path, const std::string& bytes, std::string* error);

// The volume and file index of an existing file: equal for two paths that
// name the same file, whatever their spelling (case, 8.3 names, links).
struct FileIdentity {
  DWORD volume = 0;
  std::uint64_t index = 0;
  bool operator==(const FileIdentity& o) const { return volume == o.volume && index == o.index; }
};
bool fileIdentity(const std::wstring& path, FileIdentity* identity);

bool isDirectory(const std::wstring& path);

// Narrow (UTF-8) text of a UTF-16 path or name, for messages.
std::string utf8(const std::wstring& text);
std::string utf8(const std::u16string& text);
std::wstring wide(const std::u16string& text);
std::u16string units(const std::wstring& text);

}  // namespace pack
