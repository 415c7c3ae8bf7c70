// What a launcher takes over from the program it starts, read from real
// images: the subsystem of console and window programs (64- and 32-bit
// headers), the icon group with the icons it names (by their ids, whatever
// they are), and the execution level of the loader's manifest.
#include <gtest/gtest.h>

#include "image/byte_fields.h"
#include "image/program_facts.h"
#include "packer/icon_file.h"
#include "tests/packer/packer_harness.h"
#include "tests/shipping/shipping_harness.h"
#include "tests/support/fixtures.h"
#include "tests/support/image_bytes.h"

using namespace testsupport;

namespace {

TEST(ProgramFacts, SubsystemOfConsoleAndWindowPrograms) {
  const std::string stub = readFile(stubPath());
  const std::string app = readFile(binPath(L"ormix-shipped-app.exe"));
  // The stub with a 32-bit optional header's magic: the field is read at
  // the same place.
  std::string pe32 = stub;
  const std::uint32_t optional = le::read32(bytesOf(stub) + image::kPeOffsetField) + 24;
  le::write16(reinterpret_cast<unsigned char*>(&pe32[optional]), 0x10B);
  const struct {
    const char* why;
    std::string bytes;
    bool read;
    std::uint16_t subsystem;
  } cases[] = {
      {"the launcher stub", stub, true, image::kSubsystemWindowsGui},
      {"a console program", app, true, image::kSubsystemWindowsConsole},
      {"a 32-bit header", pe32, true, image::kSubsystemWindowsGui},
      {"headers cut short", stub.substr(0, optional + 60), false, 0},
      {"no image", std::string(4096, 'M'), false, 0},
  };
  for (const auto& c : cases) {
    std::uint16_t subsystem = 0;
    EXPECT_EQ(image::readSubsystem(bytesOf(c.bytes), c.bytes.size(), &subsystem), c.read) << c.why;
    if (c.read) {
      EXPECT_EQ(subsystem, c.subsystem) << c.why;
    }
  }
}

TEST(ProgramFacts, IconGroupWithTheIconsItNames) {
  std::vector<image::IconImage> icons;
  std::string error;
  ASSERT_TRUE(pack::parseIconFile(packertest::twoImageIcon(), &icons, &error)) << error;
  // A group naming RT_ICON 9 and 5, in that order; the ids are the
  // program's own, not 1, 2, ...
  std::string group = image::buildIconGroup(icons);
  const std::size_t idField = 6 + 12;
  le::write16(reinterpret_cast<unsigned char*>(&group[idField]), 9);
  le::write16(reinterpret_cast<unsigned char*>(&group[idField + 14]), 5);
  const std::string app = readFile(binPath(L"ormix-shipped-app.exe"));
  const std::wstring dir = freshDir(L"program-facts");
  const std::wstring withIcons = dir + L"\\with-icons.exe";
  ASSERT_TRUE(shiptest::writeImageWith(app, withIcons,
                                       {image::neutralResource(image::kTypeIcon, 9, icons[0].data),
                                        image::neutralResource(image::kTypeIcon, 5, icons[1].data),
                                        image::neutralResource(image::kTypeGroupIcon, 7, group)},
                                       &error))
      << error;
  const std::string written = readFile(withIcons);
  std::vector<image::ImageResource> resources;
  ASSERT_TRUE(shiptest::resourcesOf(written, &resources, &error)) << error;
  std::vector<image::IconImage> taken;
  image::Outcome refusal;
  ASSERT_EQ(image::readIconGroup(resources, &taken, &refusal), image::Presence::kFound) << image::outcomeText(refusal);
  ASSERT_EQ(taken.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(taken[i].data, icons[i].data) << i;
    EXPECT_EQ(taken[i].width, icons[i].width) << i;
    EXPECT_EQ(taken[i].height, icons[i].height) << i;
    EXPECT_EQ(taken[i].bitCount, icons[i].bitCount) << i;
  }

  // A group naming an icon the image lacks is no group to take.
  std::vector<image::ImageResource> lacking;
  for (const image::ImageResource& r : resources) {
    if (!(r.type == image::ResourceKey::number(image::kTypeIcon) && r.name == image::ResourceKey::number(5))) {
      lacking.push_back(r);
    }
  }
  EXPECT_EQ(image::readIconGroup(lacking, &taken, &refusal), image::Presence::kMalformed);
  error = image::outcomeText(refusal);
  EXPECT_NE(error.find("icon 5"), std::string::npos) << error;

  // The fixture as built carries no icon.
  std::vector<image::ImageResource> plain;
  ASSERT_TRUE(shiptest::resourcesOf(app, &plain, &error)) << error;
  EXPECT_EQ(image::readIconGroup(plain, &taken, &refusal), image::Presence::kAbsent);
  removeTree(dir);
}

TEST(ProgramFacts, LevelOfTheLoadersManifest) {
  const std::string stub = readFile(stubPath());
  std::vector<image::ImageResource> resources;
  std::string error;
  ASSERT_TRUE(shiptest::resourcesOf(stub, &resources, &error)) << error;
  image::ExecutionLevel level = image::ExecutionLevel::kRequireAdministrator;
  ASSERT_EQ(image::readProgramLevel(resources, &level), image::Presence::kFound);
  EXPECT_EQ(level, image::ExecutionLevel::kAsInvoker);

  // A manifest under another id is not the one the loader reads.
  const std::string admin = R"(<requestedExecutionLevel level="requireAdministrator"/>)";
  std::vector<image::ImageResource> other = {image::neutralResource(image::kTypeManifest, 2, admin)};
  EXPECT_EQ(image::readProgramLevel(other, &level), image::Presence::kAbsent);
  other.push_back(image::neutralResource(image::kTypeManifest, 1, admin));
  ASSERT_EQ(image::readProgramLevel(other, &level), image::Presence::kFound);
  EXPECT_EQ(level, image::ExecutionLevel::kRequireAdministrator);
}

}  // namespace
