// PE header checks (see pe_check.h).
#include "packer/pe_check.h"

#include <cstdio>

#include "image/image_headers.h"

namespace pack {

namespace {
// Both flags are tested together in checkPeHeader. Characteristics of 0x2022 hold 0x0002 and
// 0x2000, so the image passes the first test and is then refused as a DLL, while 0x0022 passes
// both.
constexpr std::uint16_t kExecutableImage = 0x0002;  // IMAGE_FILE_EXECUTABLE_IMAGE
constexpr std::uint16_t kDll = 0x2000;              // IMAGE_FILE_DLL
}  // namespace

// Comes before checkPeHeader: the caller reads kPeHeaderBytes at the offset stored here and hands
// them on.
PeProblem peHeaderOffset(const unsigned char* dos, std::size_t bytes, std::uint32_t* offset) {
  return image::readDosHeader(dos, bytes, offset) ? kPeOk : kPeNoDosHeader;
}

PeProblem checkPeHeader(const unsigned char* pe, std::size_t bytes, std::uint16_t* machine) {
  image::FileHeader header;
  if (!image::readFileHeader(pe, bytes, &header)) return kPeNoPeHeader;
  // Stored before the flags are tested, so a caller learns the machine even of a DLL or an image
  // not marked executable.
  if (machine != nullptr) *machine = header.machine;
  if (!(header.characteristics & kExecutableImage)) return kPeNotExecutable;
  if (header.characteristics & kDll) return kPeIsDll;
  return kPeOk;
}

MachineFit machineFit(std::uint16_t machine) {
  switch (machine) {
    case kMachineI386:
    case kMachineAmd64: return MachineFit::kEverywhere;
    case kMachineArm64:
    case kMachineArmNt: return MachineFit::kArmOnly;
    default: return MachineFit::kNowhere;
  }
}

namespace {
// The names of the machine types a Windows program has been built for.
const struct {
  std::uint16_t machine;
  const char* name;
} kMachineNames[] = {{kMachineI386, "x86"},
                     {kMachineAmd64, "x64"},
                     {kMachineArm64, "ARM64"},
                     {kMachineArmNt, "32-bit ARM"},
                     {0x01C0, "ARM (Windows CE)"},
                     {0x0200, "Itanium"},
                     {0x0EBC, "EFI byte code"},
                     {0x5032, "RISC-V 32"},
                     {0x5064, "RISC-V 64"},
                     {0x6232, "LoongArch 32"},
                     {0x6264, "LoongArch 64"},
                     {0x0166, "MIPS"},
                     {0x0184, "Alpha"},
                     {0x01F0, "PowerPC"},
                     {0x01A2, "SH3"},
                     {0x01A6, "SH4"}};

std::string machineCode(std::uint16_t machine) {
  char code[8];
  std::snprintf(code, sizeof code, "0x%04x", static_cast<unsigned>(machine));
  return code;
}
}  // namespace

std::string machineName(std::uint16_t machine) {
  for (const auto& n : kMachineNames) {
    if (n.machine == machine) return n.name;
  }
  return "machine type " + machineCode(machine);
}

std::string describeMachine(std::uint16_t machine) {
  for (const auto& n : kMachineNames) {
    if (n.machine == machine) return std::string(n.name) + " (machine type " + machineCode(machine) + ")";
  }
  return "machine type " + machineCode(machine);
}

std::string programMachineName(std::uint16_t machine, bool hybrid) {
  if (hybrid && machine == kMachineAmd64) return "ARM64EC";
  if (hybrid && machine == kMachineArm64) return "ARM64X";
  return machineName(machine);
}

std::string describeProgramMachine(std::uint16_t machine, bool hybrid) {
  if (hybrid && machine == kMachineAmd64) return "ARM64EC (machine type 0x8664 with ARM64 code)";
  if (hybrid && machine == kMachineArm64) return "ARM64X (machine type 0xaa64 with x64 code)";
  return describeMachine(machine);
}

StubMachine stubFor(std::uint16_t machine, bool hybrid) {
  if (machineFit(machine) == MachineFit::kArmOnly) return StubMachine::kArm64;
  return machine == kMachineAmd64 && hybrid ? StubMachine::kArm64 : StubMachine::kX64;
}

std::uint16_t stubMachineType(StubMachine stub) { return stub == StubMachine::kArm64 ? kMachineArm64 : kMachineAmd64; }

const char* describePeProblem(PeProblem problem) {
  switch (problem) {
    case kPeOk: return "a PE executable";
    case kPeNoDosHeader: return "not a PE executable (no MZ header)";
    case kPeNoPeHeader: return "not a PE executable (no PE header)";
    case kPeNotExecutable: return "not a PE executable (the image is not marked executable)";
    case kPeIsDll: return "a DLL, not a program";
  }
  // Reached only by a value outside the enumeration. With no default in the switch, compilers can
  // warn when a new PeProblem has no text.
  return "not a PE executable";
}

}  // namespace pack
