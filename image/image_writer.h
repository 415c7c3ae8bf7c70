// Writing a new image from a stub image and a new set of resources, in one
// pass and without copying the resources' bytes: the writer plans the output
// as pieces (the stub's bytes, the new headers and resource tree, the
// caller's resource bytes, zero padding) and then hands them to a sink in
// file order.
//
// What changes against the stub:
//  - the resource section is rewritten where it stands, with the stub's
//    section and file alignment, so the loader still maps it straight from
//    the file's pages;
//  - a relocation section behind it (the linker's usual place) moves behind
//    the new resources; nothing refers to it but its directory entry, and its
//    blocks hold addresses of the sections before. Any other section behind
//    the resources, or a layout that would need one moved, is refused;
//  - SizeOfImage, the resource and relocation directory entries and the two
//    section headers follow;
//  - a certificate table and its directory entry are dropped (a signature
//    over the stub cannot hold for the new image); bytes appended after the
//    image other than that table, unless zeros, make the stub refused;
//  - the checksum is computed last, by sealImage.
// Every other byte of the stub stays where it was (the caller may have
// patched some, such as the spec slot, in its copy beforehand).
// Portable C++, no system calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/image_headers.h"
#include "image/resource_tree.h"

namespace image {

// A run of output bytes: `count` bytes at `bytes`, or zeros when null.
struct Piece {
  const unsigned char* bytes = nullptr;
  std::uint64_t count = 0;
};

// The output in the making. It points into the stub's bytes, the
// resources' bytes and its own buffers, so it is filled in place and
// neither copied nor moved.
struct ImagePlan {
  ImagePlan() = default;
  ImagePlan(const ImagePlan&) = delete;
  ImagePlan& operator=(const ImagePlan&) = delete;

  std::vector<unsigned char> headers;  // the stub's headers, with the new fields
  std::vector<unsigned char> tree;     // the new resource tree
  std::vector<Piece> pieces;           // the whole output, in file order
  std::uint64_t fileBytes = 0;
  std::uint32_t optionalHeader = 0;    // offset of the optional header in `headers`
  std::uint32_t certificateBytes = 0;  // the dropped certificate table's size, 0 if none
  bool sealed = false;
};

// Plans the output: the stub's image with `resources` as its whole resource
// table (sorted into directory order here). Their bytes must stay alive and
// unchanged until the output is written. False with `outcome` set (its
// wording fits to follow "cannot be used: ") when the stub's layout does not
// allow the rewrite or the resources do not fit.
bool planImage(const PeImage& stub, std::vector<ImageResource> resources, ImagePlan* plan, Outcome* outcome);

// Header fields the caller sets between planning and sealing go through
// this view of the optional header (offsets from image/pe_layout.h).
inline unsigned char* optionalHeader(ImagePlan& plan) { return plan.headers.data() + plan.optionalHeader; }

// The planned image's subsystem field (console, window, ...), set through
// that view.
void setSubsystem(ImagePlan* plan, std::uint16_t subsystem);

// Computes the checksum over the planned output and writes it into the
// headers. The last step before writing: nothing may change after it.
void sealImage(ImagePlan* plan);

// Hands the sealed output to `write` in file order, in runs of at most
// kWriteRunBytes. Stops at the first false from `write` and returns false.
constexpr std::uint64_t kWriteRunBytes = 16u << 20;
using WriteSink = bool (*)(void* context, const unsigned char* bytes, std::size_t count);
bool writeImage(const ImagePlan& plan, WriteSink write, void* context);

// A WriteSink that appends to the std::string `context` points to, for
// images written into memory.
bool appendToString(void* context, const unsigned char* bytes, std::size_t count);

}  // namespace image
