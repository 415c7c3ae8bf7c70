// A Windows image read from its file's bytes: where its headers are,
// its alignments, its data directories and its section table. Every field a
// later step relies on is checked against the file's size and against the
// others here, so the steps after it (the resource tree, the writer) can
// trust the layout; a hostile file ends in a refusal, never in a read
// outside its bytes. Portable C++, no system calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/outcome.h"
#include "image/pe_layout.h"

namespace image {

struct Section {
  std::string name;  // up to 8 characters, as stored
  std::uint32_t virtualAddress = 0;
  std::uint32_t virtualSize = 0;  // as stored; see `span`
  std::uint32_t rawPointer = 0;   // file offset of the section's bytes
  std::uint32_t rawSize = 0;      // bytes in the file (a multiple of the file alignment)
  std::uint32_t characteristics = 0;
  // The address range the loader gives the section: its virtual size, or
  // the raw size where the virtual size is 0.
  std::uint32_t span() const { return virtualSize != 0 ? virtualSize : rawSize; }
};

struct Directory {
  std::uint32_t address = 0;  // an RVA; a file offset for the certificate table
  std::uint32_t size = 0;
};

// The one walk of an image's first headers, which every reader of one goes
// through: the DOS header ("MZ" and where the PE signature is), then the
// signature and the COFF file header. Taken in two steps, so that a caller
// that reads only a file's first bytes can give each step its piece.
struct FileHeader {
  std::uint16_t machine = 0;
  std::uint16_t sectionCount = 0;
  std::uint32_t symbolTable = 0;   // file offset of a COFF symbol table, 0 when stripped
  std::uint16_t optionalSize = 0;  // bytes of the optional header
  std::uint16_t characteristics = 0;
};

// From a file's first `size` bytes (kDosHeaderBytes are needed): whether
// they start a DOS header, and the file offset of the PE signature it names.
bool readDosHeader(const unsigned char* bytes, std::uint64_t size, std::uint32_t* peOffset);

// From the `size` bytes at that offset (kSignatureBytes + kCoffHeaderBytes
// are needed): whether they hold the "PE\0\0" signature, and the file header
// after it.
bool readFileHeader(const unsigned char* bytes, std::uint64_t size, FileHeader* header);

// Both steps over a whole file, and the optional header found: all of it
// in the file, and long enough to hold its magic.
struct ImageHeaders {
  std::uint32_t peOffset = 0;  // the "PE\0\0" signature
  FileHeader file;
  std::uint32_t optionalOffset = 0;  // the optional header (file.optionalSize bytes)
  std::uint16_t magic = 0;           // kPe32PlusMagic, kPe32Magic, or what else the file holds
};

// False with `outcome` saying what is wrong (outcome.h: kNoMzHeader and the
// codes after it).
bool readImageHeaders(const unsigned char* bytes, std::uint64_t size, ImageHeaders* headers, Outcome* outcome);

struct PeImage {
  const unsigned char* bytes = nullptr;  // the whole file, not owned
  std::uint64_t size = 0;
  bool pe32Plus = true;              // a 64-bit image; false for a 32-bit (PE32) one
  std::uint32_t peOffset = 0;        // the "PE\0\0" signature
  std::uint32_t optionalOffset = 0;  // the optional header
  std::uint32_t sectionTableOffset = 0;
  std::uint32_t sectionAlignment = 0;
  std::uint32_t fileAlignment = 0;
  std::uint32_t sizeOfHeaders = 0;
  std::uint32_t sizeOfImage = 0;
  std::uint32_t checksum = 0;        // as stored
  std::uint16_t subsystem = 0;       // as stored
  std::uint32_t symbolTable = 0;     // file offset of a COFF symbol table, 0 when stripped
  std::uint16_t machine = 0;         // the file header's machine type
  std::uint32_t directoryCount = 0;  // directories present (at most kMaxDirectories)
  Directory directories[kMaxDirectories];
  std::vector<Section> sections;  // in table order, which is address order
  std::uint64_t imageEnd = 0;     // end of the headers and every section's bytes
};

// Which images a reader takes. Stubs and launchers are 64-bit images the
// writer rewrites, so they are read as such; a main program is only read
// (its resources and facts), and may be a 32-bit program, which the 64-bit
// system runs as well.
enum class ImageKinds { k64BitOnly, kEither };

// Reads and checks the headers and the section table of `bytes`, which must
// stay alive as long as `image` is used. False with `outcome` saying what
// is wrong (the codes of headers and sections, outcome.h).
bool readPeImage(const unsigned char* bytes, std::uint64_t size, PeImage* image, Outcome* outcome,
                 ImageKinds kinds = ImageKinds::k64BitOnly);

// The file's bytes for `count` bytes at `rva`, or null unless they lie in
// one section's bytes present in the file (and mapped by the loader).
const unsigned char* bytesAt(const PeImage& image, std::uint64_t rva, std::uint64_t count);

// The index of the section whose address range holds `rva`, or -1.
int sectionHolding(const PeImage& image, std::uint64_t rva);

// The directory's name, for messages ("the import table").
const char* directoryName(std::uint32_t index);

}  // namespace image
