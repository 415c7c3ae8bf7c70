// Is a file a PE executable the launcher can start as its child? Only the
// headers are looked at: the DOS header's "MZ" and the offset of the PE
// header, then the "PE\0\0" signature and the file header's flags.
// Portable; the caller reads the two pieces from the file.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pack {

constexpr std::size_t kDosHeaderBytes = 64;   // "MZ" ... e_lfanew at 0x3C
constexpr std::size_t kPeHeaderBytes = 24;    // signature + IMAGE_FILE_HEADER

enum PeProblem {
  kPeOk = 0,
  kPeNoDosHeader,    // no "MZ" at the start
  kPeNoPeHeader,     // no "PE\0\0" where the DOS header points
  kPeNotExecutable,  // the image is not marked executable (an object file, a broken link)
  kPeIsDll,          // a DLL cannot be started as a program
};

// From the first kDosHeaderBytes (fewer when the file is shorter): where the
// PE header should start, or kPeNoDosHeader.
PeProblem peHeaderOffset(const unsigned char* dos, std::size_t bytes, std::uint32_t* offset);

// From kPeHeaderBytes at that offset (fewer when the file ends before).
PeProblem checkPeHeader(const unsigned char* pe, std::size_t bytes);

const char* describePeProblem(PeProblem problem);

}  // namespace pack
