// Is a file a PE executable the launcher can start as its child? Only the
// headers are looked at, through the image library's header walk: the DOS
// header's "MZ" and the offset of the PE header, then the "PE\0\0"
// signature, the file header's flags and the machine it is built for.
// Portable; the caller reads the two pieces from the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "image/pe_layout.h"

namespace pack {

constexpr std::size_t kDosHeaderBytes = image::kDosHeaderBytes;                        // "MZ" ... e_lfanew at 0x3C
constexpr std::size_t kPeHeaderBytes = image::kSignatureBytes + image::kCoffHeaderBytes;  // signature + file header

enum PeProblem {
  kPeOk = 0,
  kPeNoDosHeader,    // no "MZ" at the start
  kPeNoPeHeader,     // no "PE\0\0" where the DOS header points
  kPeNotExecutable,  // the image is not marked executable (an object file, a broken link)
  kPeIsDll,          // a DLL cannot be started as a program
};

// The machine types a 64-bit Windows launcher can start, and where. The
// launcher is an x64 program: it runs on x64 Windows and, emulated, on ARM64
// Windows 11, and its child may be anything that system runs.
constexpr std::uint16_t kMachineI386 = 0x014C;   // 32-bit x86: every 64-bit Windows runs it
constexpr std::uint16_t kMachineAmd64 = 0x8664;  // x64 (also ARM64EC)
constexpr std::uint16_t kMachineArm64 = 0xAA64;  // ARM64 (also ARM64X): ARM64 Windows only
constexpr std::uint16_t kMachineArmNt = 0x01C4;  // 32-bit ARM (Thumb-2): only ARM64 Windows that still runs it

enum class MachineFit {
  kEverywhere,  // x64 or x86: wherever the launcher runs
  kArmOnly,     // ARM64 or 32-bit ARM: only on ARM64 Windows
  kNowhere,     // Itanium, MIPS, ...: no Windows that runs the launcher runs it
};
MachineFit machineFit(std::uint16_t machine);
// "ARM64 (machine type 0xaa64)", "machine type 0x0200 (Itanium)", ...
std::string describeMachine(std::uint16_t machine);

// From the first kDosHeaderBytes (fewer when the file is shorter): where the
// PE header should start, or kPeNoDosHeader.
PeProblem peHeaderOffset(const unsigned char* dos, std::size_t bytes, std::uint32_t* offset);

// From kPeHeaderBytes at that offset (fewer when the file ends before);
// `machine`, when given, receives the file header's machine type.
PeProblem checkPeHeader(const unsigned char* pe, std::size_t bytes, std::uint16_t* machine = nullptr);

const char* describePeProblem(PeProblem problem);

}  // namespace pack
