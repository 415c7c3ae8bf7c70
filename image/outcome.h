// The one vocabulary of outcomes for everything in image/: a reader or
// writer that refuses an image, a resource tree, a version resource, an
// icon group or a manifest says why with a Code from the one enum below, in
// an Outcome that also names what it concerns (a section, a data directory,
// an icon) and what it counted. outcomeText words it, from one table of
// wordings; callers (the packer, the fuzzer, the tests) put that into their
// own messages. A plain value without allocation.
#pragma once

#include <cstdint>
#include <string>

#include "image/pe_layout.h"

namespace image {

enum Code : unsigned char {
  kOk = 0,

  // Headers and sections (image_headers.h).
  kNoMzHeader,
  kDosHeaderPastEnd,
  kNoPeSignature,
  kOptionalHeaderCut,
  kNot64Bit,
  kAlignmentRefused,
  kDirectoriesPastHeader,
  kSectionCountRefused,
  kSectionTablePastEnd,
  kSectionOverlaps,      // the section: `section`
  kSectionMisaligned,    // the section: `section`
  kSectionPast4GiB,      // the section: `section`
  kSectionBytesOverlap,  // the section: `section`
  kSectionBytesCut,      // the section: `section`
  kSizeOfImageTooSmall,

  // A stub the writer can rewrite (image_writer.h).
  kNoResourceTable,
  kResourceTableMisfits,
  kResourcesShareSection,
  kSectionBehindResources,    // the section: `section`
  kDirectoryBehindResources,  // the data directory: `index`
  kRelocationsOutside,
  kRelocationsMalformed,
  kRelocationPatchesResources,
  kSymbolsBehindResources,
  kDebugDirectoryOutside,
  kDebugDataBehindResources,
  kCertificateMisplaced,
  kDataAppended,  // `count` bytes other than zeros and a certificate table
  kImagePast4GiB,

  // Resource trees (resource_tree.h).
  kResourceNamesTooLong,
  kResourceIdTooLarge,
  kResourceNameOutside,
  kResourceEntryOutside,
  kTooManyResources,
  kResourceDataOutside,
  kResourceDirectoryOutside,
  kResourceEntriesOutside,
  kTooManyTreeEntries,
  kDataAboveLanguage,
  kTreeTooDeep,
  kTooManyToLayOut,
  kResourceTwice,
  kTreeNamesPast2GiB,
  kResourcesPast4GiB,

  // Version resources (version_info.h).
  kVersionBlockCut,
  kVersionBlockMisfits,
  kVersionKeyUnended,
  kVersionValuePastEnd,
  kVersionRootMissing,
  kFixedInfoUnsigned,
  kVersionTooLarge,

  // Icon groups (program_facts.h).
  kIconHeaderMissing,
  kIconGroupCut,
  kTooManyIcons,  // `count` icons named
  kIconNotHeld,   // the icon's id: `index`
  kIconTwice,     // the icon's id: `index`
  kIconsTooLarge,

  // Manifests (manifest_level.h).
  kNoLevelToSet,

  kCodeCount  // not a code: how many there are
};

struct Outcome {
  Code code = kOk;
  std::uint32_t index = 0;               // a data directory's index, an icon's id
  std::uint64_t count = 0;               // what the code counts
  char section[kSectionNameBytes] = {};  // a section's name as the file holds it (NUL-padded)
  bool ok() const { return code == kOk; }
};

// Sets `outcome` to `code` alone and returns false: how a reader refuses.
inline bool refuse(Outcome* outcome, Code code) {
  *outcome = Outcome();
  outcome->code = code;
  return false;
}

// An outcome of `code` about the section named `name` (at most
// kSectionNameBytes characters).
Outcome sectionOutcome(Code code, const std::string& name);

// The outcome's wording, as messages end with it (a phrase such as "no MZ
// header"), what it concerns put in.
std::string outcomeText(const Outcome& outcome);

}  // namespace image
