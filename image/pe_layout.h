// Where the fields of a 64-bit Windows image (PE32+) sit: the headers, the
// section table, the data directories, the resource tree, the relocation
// blocks and the debug directory. Spelled out here, as offsets from the
// start of each structure, so that the image library needs no system header
// and builds on any system. Every multi-byte field is little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

namespace image {

// The DOS header: "MZ", and at 0x3C the file offset of the PE signature.
constexpr std::size_t kDosHeaderBytes = 64;
constexpr std::size_t kPeOffsetField = 0x3C;

// "PE\0\0", then the COFF file header.
constexpr std::size_t kSignatureBytes = 4;
constexpr std::size_t kCoffHeaderBytes = 20;
constexpr std::size_t kCoffMachine = 0;
constexpr std::size_t kCoffSectionCount = 2;
constexpr std::size_t kCoffSymbolTable = 8;
constexpr std::size_t kCoffOptionalHeaderSize = 16;
constexpr std::size_t kCoffCharacteristics = 18;
constexpr std::uint16_t kMachineAmd64 = 0x8664;
constexpr std::uint16_t kMachineArm64 = 0xAA64;

// The PE32+ optional header (offsets from its start). A 32-bit image's
// (PE32) has the same fields up to the subsystem; from the stack sizes on,
// its fields are 4 bytes narrower, so its data directories start 16 bytes
// earlier.
constexpr std::uint16_t kPe32PlusMagic = 0x20B;
constexpr std::uint16_t kPe32Magic = 0x10B;
constexpr std::size_t kOptMagic = 0;
constexpr std::size_t kOptSizeOfInitializedData = 8;
constexpr std::size_t kOptSectionAlignment = 32;
constexpr std::size_t kOptFileAlignment = 36;
constexpr std::size_t kOptSizeOfImage = 56;
constexpr std::size_t kOptSizeOfHeaders = 60;
constexpr std::size_t kOptCheckSum = 64;
constexpr std::size_t kOptSubsystem = 68;
constexpr std::size_t kOptDirectoryCount = 108;
constexpr std::size_t kOptDirectories = 112;
constexpr std::size_t kOpt32DirectoryCount = 92;
constexpr std::size_t kOpt32Directories = 96;

// Data directories: an (RVA, size) pair each; the certificate table's
// "RVA" is a file offset, since it is never mapped.
constexpr std::size_t kDirectoryBytes = 8;
constexpr std::uint32_t kMaxDirectories = 16;
enum DirectoryIndex : std::uint32_t {
  kDirExport = 0,
  kDirImport = 1,
  kDirResource = 2,
  kDirException = 3,
  kDirCertificate = 4,
  kDirBaseRelocation = 5,
  kDirDebug = 6,
  kDirLoadConfig = 10,
};

// The 64-bit load configuration: its own size first (the fields a linker
// wrote, which grew with Windows versions), and at 200 the CHPE metadata
// pointer, an address set only in images that hold ARM64 code beside x64
// code (ARM64EC, ARM64X).
constexpr std::size_t kLoadConfigSize = 0;
constexpr std::size_t kLoadConfigChpeMetadata = 200;

// The section table: 40-byte headers after the optional header. The system
// loads at most 96 sections.
constexpr std::size_t kSectionHeaderBytes = 40;
constexpr std::size_t kSectionNameBytes = 8;
constexpr std::size_t kSecVirtualSize = 8;
constexpr std::size_t kSecVirtualAddress = 12;
constexpr std::size_t kSecRawSize = 16;
constexpr std::size_t kSecRawPointer = 20;
constexpr std::size_t kSecCharacteristics = 36;
constexpr std::uint32_t kMaxSections = 96;

// Alignments a loader accepts: file alignment a power of two from 512 to
// 64 KiB, section alignment a power of two no smaller than it.
constexpr std::uint32_t kMinFileAlignment = 512;
constexpr std::uint32_t kMaxFileAlignment = 65536;

// The resource tree: a directory (16 bytes) followed by its entries (8 bytes
// each: name or id, then where the entry leads); three levels (type, name,
// language) and then a data entry (16 bytes: RVA, size, code page,
// reserved). Offsets inside the tree count from the tree's start.
constexpr std::size_t kResDirectoryBytes = 16;
constexpr std::size_t kResDirNamedCount = 12;
constexpr std::size_t kResDirIdCount = 14;
constexpr std::size_t kResEntryBytes = 8;
constexpr std::size_t kResDataEntryBytes = 16;
constexpr std::uint32_t kResIsString = 0x80000000u;     // in an entry's name field
constexpr std::uint32_t kResIsDirectory = 0x80000000u;  // in an entry's target field
constexpr int kResLevels = 3;

// Base relocation blocks: page RVA, block size, then 16-bit entries (type in
// the top 4 bits, offset in the page below). Type 0 is padding.
constexpr std::size_t kRelocBlockHeaderBytes = 8;
constexpr std::size_t kRelocEntryBytes = 2;
// The widest field a relocation patches (a 64-bit address).
constexpr std::uint32_t kRelocWidestPatch = 8;

// Debug directory entries: 28 bytes, the raw data's file offset at 24.
constexpr std::size_t kDebugEntryBytes = 28;
constexpr std::size_t kDebugRawPointer = 24;

// Resource types the launcher's writer knows by number.
constexpr std::uint16_t kTypeIcon = 3;
constexpr std::uint16_t kTypeRcdata = 10;
constexpr std::uint16_t kTypeGroupIcon = 14;
constexpr std::uint16_t kTypeVersion = 16;
constexpr std::uint16_t kTypeManifest = 24;
constexpr std::uint16_t kLanguageNeutral = 0;

}  // namespace image
