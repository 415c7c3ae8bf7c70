// What the shipping tests share: images written by the image writer from a
// real program of the build with resources added or replaced, and an
// image's resources read through the image reader.
#pragma once

#include <string>
#include <vector>

#include "image/resource_tree.h"

namespace shiptest {

// Writes `base` (an image's bytes) to `path` with `extra` added to its
// resources, each replacing a resource of the same type and name.
bool writeImageWith(const std::string& base, const std::wstring& path, const std::vector<image::ImageResource>& extra,
                    std::string* error);
// The same over the launcher stub of the build.
bool writeStubWith(const std::wstring& path, const std::vector<image::ImageResource>& extra, std::string* error);

// The resources of `file`'s image; they point into `file`.
bool resourcesOf(const std::string& file, std::vector<image::ImageResource>* resources, std::string* error);

}  // namespace shiptest
