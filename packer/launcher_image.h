// The launcher the packer writes, planned as an image: the stub's image
// (its spec slot already set in the caller's copy) with the stub's own
// resources, less what the packer replaces, plus what it sets, all language
// neutral: the attached data as RT_RCDATA 27 and, when an icon is given,
// its images as RT_ICON 1, 2, ... under the stub's icon group name. More
// resources and header fields the packer sets belong here, before the plan
// is sealed. Portable: the caller writes the plan to its file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/image_writer.h"
#include "packer/icon_file.h"

namespace pack {

struct LauncherImage {
  image::ImagePlan plan;  // sealed: ready to write
  std::string iconGroup;  // made for the launcher; the plan points into it
};

// Plans and seals the launcher. `stub`, `icons` and `attached` must stay
// alive and unchanged until the plan is written. False with `error` set (a
// phrase fit to follow "the launcher stub '...' cannot be used: ") when the
// stub cannot be read or rewritten, or the attached data is too large.
bool planLauncher(const std::string& stub, const std::vector<IconImage>* icons, const std::string& attached,
                  LauncherImage* launcher, std::string* error);

}  // namespace pack
