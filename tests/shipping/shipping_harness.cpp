// Images with resources of a test's choosing (see shipping_harness.h).
#include "tests/shipping/shipping_harness.h"

#include "image/image_writer.h"
#include "tests/support/fixtures.h"
#include "tests/support/image_bytes.h"

namespace shiptest {

using testsupport::bytesOf;

bool resourcesOf(const std::string& file, std::vector<image::ImageResource>* resources, std::string* error) {
  image::PeImage pe;
  image::Outcome refused;
  if (image::readPeImage(bytesOf(file), file.size(), &pe, &refused) && image::readResources(pe, resources, &refused)) {
    return true;
  }
  *error = image::outcomeText(refused);
  return false;
}

bool writeImageWith(const std::string& base, const std::wstring& path, const std::vector<image::ImageResource>& extra,
                    std::string* error) {
  image::PeImage pe;
  std::vector<image::ImageResource> all;
  image::Outcome refused;
  if (!image::readPeImage(bytesOf(base), base.size(), &pe, &refused) || !image::readResources(pe, &all, &refused)) {
    *error = image::outcomeText(refused);
    return false;
  }
  for (const image::ImageResource& r : extra) image::removeResources(&all, r.type, r.name);
  all.insert(all.end(), extra.begin(), extra.end());
  image::ImagePlan plan;
  if (!image::planImage(pe, all, &plan, &refused)) {
    *error = image::outcomeText(refused);
    return false;
  }
  image::sealImage(&plan);
  std::string out;
  if (!image::writeImage(plan, image::appendToString, &out) || !testsupport::writeFile(path, out)) {
    *error = "cannot write " + testsupport::narrow(path);
    return false;
  }
  return true;
}

bool writeStubWith(const std::wstring& path, const std::vector<image::ImageResource>& extra, std::string* error) {
  // The string from readFile lives until the call returns, as it must: the resources read from it
  // point into it.
  return writeImageWith(testsupport::readFile(testsupport::stubPath()), path, extra, error);
}

}  // namespace shiptest
