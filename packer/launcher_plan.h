// The launcher the packer writes, planned once: the stub is read once, and
// every edit the packer makes to it is one value, the plan: the spec slot
// (set in the plan's copy of the stub's bytes), the subsystem field, the
// version information, the manifest, the launcher settings and splash, the
// main program's leading arguments, the icons, and the attached data when it
// is written. The plan is laid out as
// an image by the image writer (image/image_writer.h): with no attached
// data to check, before the long work, that the launcher can be written,
// then with the attached data to write it. The resources the plan sets are
// language neutral: the attached data as RT_RCDATA 27 and icons as RT_ICON
// 1, 2, ... under the stub's icon group name; the stub's other resources
// stay. Portable: the caller writes the laid-out image to its file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/icon_group.h"
#include "image/image_writer.h"

namespace pack {

struct LauncherPlan {
  LauncherPlan() = default;
  LauncherPlan(const LauncherPlan&) = delete;  // `image` and `resources` point into `stub`
  LauncherPlan& operator=(const LauncherPlan&) = delete;

  std::string stub;                             // the stub's bytes, its spec slot set
  std::size_t specSlot = 0;                     // offset in `stub` of the spec slot's text; written
                                                // again once the archive names the {VERSION}
  image::PeImage image;                         // `stub` read
  std::vector<image::ImageResource> resources;  // the stub's own, in directory order
  std::uint16_t subsystem = 0;                  // the launcher's subsystem field; the stub's unless set
  bool newIcons = false;                        // `icons` take the place of the stub's
  std::vector<image::IconImage> icons;
  std::string version;        // RT_VERSION 1 in place of the stub's; empty: the stub's kept
  std::string manifest;       // RT_MANIFEST 1 in place of the stub's; empty: the stub's kept
  std::string settings;       // the launcher settings resource; empty: the stub's kept
  std::string splash;         // the splash image resource; empty: the stub's kept
  std::string mainArguments;  // the leading arguments' resource; empty: none (a
                              // stub's own never stays)
};

// Reads the headers and resources of `plan->stub`, which the caller has
// filled and leaves unchanged from here on (but for the spec slot's
// text, which nothing read here holds); the subsystem starts as the
// stub's. False with `error` set (a phrase fit to follow "the launcher stub
// '...' cannot be used: ") when the stub cannot be read.
bool readLauncherStub(LauncherPlan* plan, std::string* error);

struct LauncherImage {
  image::ImagePlan layout;  // sealed: ready to write
  std::string iconGroup;    // made for the launcher; the layout points into it
};

// Lays the plan out with `attached` as its attached data, sealed. `plan`
// and `attached` must stay alive and unchanged until the layout is
// written. False with `error` set (a phrase fit to follow "the launcher
// stub '...' cannot be used: ") when the stub's layout does not allow the
// rewrite, the resources do not fit, or the attached data is too large.
bool layOutLauncher(const LauncherPlan& plan, const std::string& attached, LauncherImage* launcher, std::string* error);

}  // namespace pack
