// PE header checks (see pe_check.h).
#include "packer/pe_check.h"

#include "format/attached_format.h"

namespace pack {

namespace {
constexpr std::size_t kLfanewOffset = 0x3C;
constexpr std::size_t kCharacteristicsOffset = 4 + 18;  // after the signature, in IMAGE_FILE_HEADER
constexpr std::uint16_t kExecutableImage = 0x0002;      // IMAGE_FILE_EXECUTABLE_IMAGE
constexpr std::uint16_t kDll = 0x2000;                  // IMAGE_FILE_DLL
}  // namespace

PeProblem peHeaderOffset(const unsigned char* dos, std::size_t bytes, std::uint32_t* offset) {
  if (bytes < kDosHeaderBytes || dos[0] != 'M' || dos[1] != 'Z') return kPeNoDosHeader;
  *offset = format::readLe32(dos + kLfanewOffset);
  return kPeOk;
}

PeProblem checkPeHeader(const unsigned char* pe, std::size_t bytes) {
  if (bytes < kPeHeaderBytes || pe[0] != 'P' || pe[1] != 'E' || pe[2] != 0 || pe[3] != 0) {
    return kPeNoPeHeader;
  }
  const std::uint16_t flags = format::readLe16(pe + kCharacteristicsOffset);
  if (!(flags & kExecutableImage)) return kPeNotExecutable;
  if (flags & kDll) return kPeIsDll;
  return kPeOk;
}

const char* describePeProblem(PeProblem problem) {
  switch (problem) {
    case kPeOk: return "a PE executable";
    case kPeNoDosHeader: return "not a PE executable (no MZ header)";
    case kPeNoPeHeader: return "not a PE executable (no PE header)";
    case kPeNotExecutable: return "not a PE executable (the image is not marked executable)";
    case kPeIsDll: return "a DLL, not a program";
  }
  return "not a PE executable";
}

}  // namespace pack
