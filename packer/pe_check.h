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

constexpr std::size_t kDosHeaderBytes = image::kDosHeaderBytes;                           // "MZ" ... e_lfanew at 0x3C
constexpr std::size_t kPeHeaderBytes = image::kSignatureBytes + image::kCoffHeaderBytes;  // signature + file header

enum PeProblem {
  kPeOk = 0,
  kPeNoDosHeader,    // no "MZ" at the start
  kPeNoPeHeader,     // no "PE\0\0" where the DOS header points
  kPeNotExecutable,  // the image is not marked executable (an object file, a broken link)
  kPeIsDll,          // a DLL cannot be started as a program
};

// The machine types a 64-bit Windows launcher can start, and where. The x64
// launcher runs on x64 Windows and, emulated, on ARM64 Windows 11; the ARM64
// launcher natively on ARM64 Windows only. Either may start anything the
// system it runs on runs.
constexpr std::uint16_t kMachineI386 = 0x014C;   // 32-bit x86: every 64-bit Windows runs it
constexpr std::uint16_t kMachineAmd64 = 0x8664;  // x64 (also ARM64EC, see holdsHybridCode)
constexpr std::uint16_t kMachineArm64 = 0xAA64;  // ARM64 (also ARM64X): ARM64 Windows only
constexpr std::uint16_t kMachineArmNt = 0x01C4;  // 32-bit ARM (Thumb-2): only ARM64 Windows that still runs it

enum class MachineFit {
  kEverywhere,  // x64 or x86: wherever the launcher runs
  kArmOnly,     // ARM64 or 32-bit ARM: only on ARM64 Windows
  kNowhere,     // Itanium, MIPS, ...: no Windows that runs the launcher runs it
};
MachineFit machineFit(std::uint16_t machine);
// "ARM64", "x64", ..., "machine type 0x1234" for one without a name.
std::string machineName(std::uint16_t machine);
// "ARM64 (machine type 0xaa64)", "Itanium (machine type 0x0200)", ...
std::string describeMachine(std::uint16_t machine);
// The same two for a main program, which may hold ARM64 code beside x64
// code (image::holdsHybridCode): "ARM64EC", "ARM64EC (machine type 0x8664
// with ARM64 code)".
std::string programMachineName(std::uint16_t machine, bool hybrid);
std::string describeProgramMachine(std::uint16_t machine, bool hybrid);

// The launcher stubs, one for each machine a launcher is built for.
enum class StubMachine { kX64, kArm64 };
// The stub a main program gets when --stub does not name one: the ARM64
// stub for a program only ARM64 Windows runs, so that there the launcher's
// own work (reading, decoding, writing) runs natively rather than emulated,
// and the x64 stub, which runs on every 64-bit Windows, for the rest. An
// ARM64EC program (machine field x64, holding ARM64 code) runs only on ARM64
// Windows, so it gets the ARM64 stub; an ARM64X one (machine field ARM64)
// runs as an ARM64 program and gets it too; so does a 32-bit ARM one, which
// only ARM64 Windows can run.
StubMachine stubFor(std::uint16_t machine, bool hybrid);
// The machine type a stub is built for.
std::uint16_t stubMachineType(StubMachine stub);

// From the first kDosHeaderBytes (fewer when the file is shorter): where the
// PE header should start, or kPeNoDosHeader.
PeProblem peHeaderOffset(const unsigned char* dos, std::size_t bytes, std::uint32_t* offset);

// From kPeHeaderBytes at that offset (fewer when the file ends before);
// `machine`, when given, receives the file header's machine type.
PeProblem checkPeHeader(const unsigned char* pe, std::size_t bytes, std::uint16_t* machine = nullptr);

const char* describePeProblem(PeProblem problem);

}  // namespace pack
