// The version lines of `list` (see version_listing.h): the first version
// resource of the launcher's resource tree, in whatever language, as file
// properties find it.
#include "packer/version_listing.h"

#include "image/program_facts.h"
#include "packer/text_forms.h"

namespace pack {

std::string versionListing(const std::vector<image::ImageResource>& resources) {
  image::VersionInfo info;
  image::Outcome why;
  switch (image::readProgramVersion(resources, &info, &why)) {
    case image::Presence::kAbsent: return "version: none\n";
    case image::Presence::kMalformed: return "version: unreadable (" + image::outcomeText(why) + ")\n";
    case image::Presence::kFound: break;
  }
  std::string lines = "version: file " + image::versionNumberText(info.fileVersion) + ", product " +
                      image::versionNumberText(info.productVersion) + "\n";
  for (const auto& s : info.strings) lines += "  " + printable(s.first) + ": " + printable(s.second) + "\n";
  return lines;
}

}  // namespace pack
