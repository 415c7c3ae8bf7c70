// The launcher image as the build makes it: headers, imports, resources and
// the compiled-in extraction spec, read from the built files. Every launcher
// target goes through ormix_add_launcher, so the checks run over all of them.
#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <tuple>

#include "bytes/little_endian.h"
#include "format/spec_slot.h"
#include "tests/foundation/pe_image.h"
#include "tests/support/fixtures.h"

using namespace testsupport;

namespace {

// The ARM64 stub the x64 build carries beside its own (built from the same
// sources by the ARM64 build tree) is held to the same image properties.
const wchar_t* const kLaunchers[] = {
    L"ormix-launcher.exe",       L"foundation-stub.exe",      L"foundation-badspec.exe",
    L"foundation-odd-spec.exe",  L"foundation-list-spec.exe", L"foundation-attached.exe",
#if defined(FOUNDATION_ARM64_STUB)
    L"ormix-launcher-arm64.exe",
#endif
};

// The machine a launcher of this build is for: the one these tests are built for.
#if defined(__aarch64__)
constexpr WORD kBuildMachine = IMAGE_FILE_MACHINE_ARM64;
#else
constexpr WORD kBuildMachine = IMAGE_FILE_MACHINE_AMD64;
#endif
WORD expectedMachine(const wchar_t* name) {
  return std::wstring(name) == L"ormix-launcher-arm64.exe" ? IMAGE_FILE_MACHINE_ARM64 : kBuildMachine;
}

constexpr std::uint32_t kRtIcon = 3, kRtRcdata = 10, kRtGroupIcon = 14, kRtVersion = 16, kRtManifest = 24;

pe::Image loadImage(const std::wstring& name) {
  pe::Image image;
  EXPECT_TRUE(pe::load(binPath(name), &image)) << narrow(name);
  return image;
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return s;
}

std::uint16_t le16(const std::string& s, std::size_t at) {
  return le::read16(reinterpret_cast<const unsigned char*>(s.data()) + at);
}
std::uint32_t le32(const std::string& s, std::size_t at) {
  return le::read32(reinterpret_cast<const unsigned char*>(s.data()) + at);
}
std::uint32_t be32(const std::string& s, std::size_t at) {
  return std::uint32_t(static_cast<unsigned char>(s[at])) << 24 | static_cast<unsigned char>(s[at + 1]) << 16 |
         static_cast<unsigned char>(s[at + 2]) << 8 | static_cast<unsigned char>(s[at + 3]);
}

TEST(LauncherImage, IsA64BitGuiImageWithTheRequiredProtections) {
  for (const wchar_t* name : kLaunchers) {
    SCOPED_TRACE(narrow(name));
    const pe::Image image = loadImage(name);
    ASSERT_NE(image.optional, nullptr);
    EXPECT_EQ(image.coff->Machine, expectedMachine(name));
    EXPECT_EQ(image.optional->Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);
    EXPECT_EQ(image.optional->MajorSubsystemVersion, 6);
    EXPECT_EQ(image.optional->MinorSubsystemVersion, 0);
    const WORD required = IMAGE_DLLCHARACTERISTICS_HIGH_ENTROPY_VA | IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE |
                          IMAGE_DLLCHARACTERISTICS_NX_COMPAT | IMAGE_DLLCHARACTERISTICS_TERMINAL_SERVER_AWARE;
    EXPECT_EQ(image.optional->DllCharacteristics & required, required)
        << std::hex << image.optional->DllCharacteristics;
    // Address-space layout randomisation needs the relocations kept.
    EXPECT_EQ(image.coff->Characteristics & IMAGE_FILE_RELOCS_STRIPPED, 0);
    EXPECT_NE(image.optional->DataDirectory[IMAGE_DIRECTORY_ENTRY_BASERELOC].Size, 0u);
    EXPECT_EQ(image.optional->SizeOfStackReserve, 1u << 20);
  }
}

// Statically linked: nothing to ship beside the launcher but the launcher.
// The imports are exactly the system's kernel32 and C run time (shell32 is
// loaded when first needed); a new one is a deliberate change to make here.
TEST(LauncherImage, ImportsOnlyWindowsSystemDlls) {
  wchar_t system[MAX_PATH];
  ASSERT_NE(GetSystemDirectoryW(system, MAX_PATH), 0u);
  for (const wchar_t* name : kLaunchers) {
    SCOPED_TRACE(narrow(name));
    std::set<std::string> dlls;
    for (const std::string& dll : pe::importedDlls(loadImage(name))) {
      dlls.insert(lower(dll));
      EXPECT_TRUE(fileExists(std::wstring(system) + L"\\" + widen(dll))) << dll << " is no system DLL";
    }
    EXPECT_EQ(dlls, (std::set<std::string>{"kernel32.dll", "msvcrt.dll"}));
  }
}

// Manifest, icon group and icons, all language neutral, no version
// information; resource 27 only where the build was given attached data.
TEST(LauncherImage, CarriesExactlyItsResources) {
  std::set<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>> common = {{kRtManifest, 1, 0},
                                                                              {kRtGroupIcon, 1, 0}};
  for (std::uint32_t id = 1; id <= 6; ++id) common.insert({kRtIcon, id, 0});
  const std::string attachedData = readFile(binPath(L"foundation-attached.dat"));
  ASSERT_FALSE(attachedData.empty());
  for (const wchar_t* name : kLaunchers) {
    SCOPED_TRACE(narrow(name));
    const bool withData = std::wstring(name) == L"foundation-attached.exe";
    auto expected = common;
    if (withData) expected.insert({kRtRcdata, 27, 0});
    std::set<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>> got;
    for (const pe::Resource& r : pe::resources(loadImage(name))) {
      got.insert({r.type, r.name, r.language});
      EXPECT_NE(r.type, kRtVersion);
      if (r.type == kRtRcdata && r.name == 27) {
        EXPECT_TRUE(r.data == attachedData);
      }
    }
    EXPECT_EQ(got, expected);
  }
}

TEST(LauncherImage, IconGroupHoldsSixPngIconsFromSmallestUp) {
  std::string group;
  std::string icons[7];
  for (const pe::Resource& r : pe::resources(loadImage(L"ormix-launcher.exe"))) {
    if (r.type == kRtGroupIcon) group = r.data;
    if (r.type == kRtIcon && r.name >= 1 && r.name <= 6) icons[r.name] = r.data;
  }
  // GRPICONDIR (reserved, type 1, count) and 14-byte GRPICONDIRENTRY records.
  ASSERT_EQ(group.size(), 6u + 6 * 14);
  EXPECT_EQ(group.substr(0, 6), std::string("\0\0\1\0\6\0", 6));
  const unsigned sizes[] = {16, 24, 32, 48, 64, 128};
  for (unsigned i = 0; i < 6; ++i) {
    SCOPED_TRACE(sizes[i]);
    const std::string e = group.substr(6 + 14 * i, 14);
    EXPECT_EQ(static_cast<unsigned char>(e[0]), sizes[i]);  // width
    EXPECT_EQ(static_cast<unsigned char>(e[1]), sizes[i]);  // height
    EXPECT_EQ(le16(e, 4), 1);                               // planes
    EXPECT_EQ(le16(e, 6), 32);                              // bits per pixel
    EXPECT_EQ(le32(e, 8), icons[i + 1].size());             // bytes in the RT_ICON
    EXPECT_EQ(le16(e, 12), static_cast<int>(i + 1));        // RT_ICON id
    // The image itself: a PNG of that size, 8-bit RGBA (32 bits per pixel).
    const std::string& png = icons[i + 1];
    ASSERT_GE(png.size(), 33u);
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    EXPECT_EQ(be32(png, 16), sizes[i]);
    EXPECT_EQ(be32(png, 20), sizes[i]);
    EXPECT_EQ(png[24], 8);
    EXPECT_EQ(png[25], 6);
  }
}

// The manifest as the system reads it: an activation context made from the
// image's RT_MANIFEST 1 yields the identity, the supported systems, the
// execution level, the long-path setting and the Common-Controls dependency.
TEST(LauncherImage, ManifestReadsAsIntendedBySystem) {
  const std::wstring exe = binPath(L"ormix-launcher.exe");
  ACTCTXW request = {};
  request.cbSize = sizeof request;
  request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
  request.lpSource = exe.c_str();
  request.lpResourceName = MAKEINTRESOURCEW(1);
  HANDLE context = CreateActCtxW(&request);
  ASSERT_NE(context, INVALID_HANDLE_VALUE) << "error " << GetLastError();

  char buffer[8192];
  SIZE_T size = 0;
  DWORD index = 1;  // the application's own assembly
  ASSERT_TRUE(
      QueryActCtxW(0, context, &index, AssemblyDetailedInformationInActivationContext, buffer, sizeof buffer, &size));
  const auto* own = reinterpret_cast<const ACTIVATION_CONTEXT_ASSEMBLY_DETAILED_INFORMATION*>(buffer);
  const std::string identity = narrow(own->lpAssemblyEncodedAssemblyIdentity);
  EXPECT_NE(identity.find("Mini"), std::string::npos) << identity;
  EXPECT_NE(identity.find("version=\"1.0.0.0\""), std::string::npos) << identity;
  EXPECT_NE(identity.find("type=\"win32\""), std::string::npos) << identity;

  // The dependency resolves to the system's Common-Controls assembly (of
  // whatever version the system redirects 6.0.0.0 to; the request itself is
  // read from the manifest text below).
  index = 2;
  ASSERT_TRUE(
      QueryActCtxW(0, context, &index, AssemblyDetailedInformationInActivationContext, buffer, sizeof buffer, &size));
  const std::string dependency = lower(narrow(own->lpAssemblyEncodedAssemblyIdentity));
  EXPECT_EQ(dependency.rfind("microsoft.windows.common-controls,", 0), 0u) << dependency;
  EXPECT_NE(dependency.find("publickeytoken=\"6595b64144ccf1df\""), std::string::npos) << dependency;
  std::string manifest;
  for (const pe::Resource& r : pe::resources(loadImage(L"ormix-launcher.exe"))) {
    if (r.type == kRtManifest) manifest = r.data;
  }
  const std::size_t from = manifest.find("<dependentAssembly>");
  const std::string wanted = manifest.substr(from, manifest.find("</dependentAssembly>") - from);
  for (const char* attribute : {"name=\"Microsoft.Windows.Common-Controls\"", "version=\"6.0.0.0\"",
                                "processorArchitecture=\"*\"", "language=\"*\""}) {
    EXPECT_NE(wanted.find(attribute), std::string::npos) << attribute;
  }

  ASSERT_TRUE(QueryActCtxW(0, context, nullptr, RunlevelInformationInActivationContext, buffer, sizeof buffer, &size));
  const auto* level = reinterpret_cast<const ACTIVATION_CONTEXT_RUN_LEVEL_INFORMATION*>(buffer);
  EXPECT_EQ(level->RunLevel, ACTCTX_RUN_LEVEL_AS_INVOKER);
  EXPECT_EQ(level->UiAccess, 0u);

  ASSERT_TRUE(
      QueryActCtxW(0, context, nullptr, CompatibilityInformationInActivationContext, buffer, sizeof buffer, &size));
  // The layout since Windows 10, which the system returns: each element
  // also carries a maximum tested version.
  struct Element {
    GUID id;
    DWORD type;
    ULONGLONG maxVersionTested;
  };
  struct Compatibility {
    DWORD count;
    Element elements[8];
  };
  const auto* compat = reinterpret_cast<const Compatibility*>(buffer);
  ASSERT_LE(compat->count, 8u);
  std::set<std::string> systems;
  for (DWORD i = 0; i < compat->count; ++i) {
    EXPECT_EQ(compat->elements[i].type, static_cast<DWORD>(ACTCTX_COMPATIBILITY_ELEMENT_TYPE_OS));
    wchar_t text[64];
    StringFromGUID2(compat->elements[i].id, text, 64);
    systems.insert(lower(narrow(text)));
  }
  EXPECT_EQ(systems,
            (std::set<std::string>{"{e2011457-1546-43c5-a5fe-008deee3d3f0}", "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",
                                   "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}", "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",
                                   "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"}));

  wchar_t setting[16] = {};
  SIZE_T written = 0;
  ASSERT_TRUE(QueryActCtxSettingsW(0, context, L"http://schemas.microsoft.com/SMI/2016/WindowsSettings",
                                   L"longPathAware", setting, 16, &written))
      << "error " << GetLastError();
  EXPECT_EQ(std::wstring(setting), L"true");
  ReleaseActCtx(context);
}

// The spec slot of a launcher file: the template up to its NUL. The marker
// must occur once, or a writer could not tell which slot to rewrite.
std::wstring specSlotOf(const std::wstring& exe) {
  const std::string file = readFile(binPath(exe));
  const std::string marker(format::kSpecSlotMarker, format::kSpecSlotMarkerBytes);
  const std::size_t at = file.find(marker);
  EXPECT_NE(at, std::string::npos);
  if (at == std::string::npos) return L"";
  EXPECT_EQ(file.find(marker, at + 1), std::string::npos) << "a second marker";
  const std::size_t text = at + marker.size();
  EXPECT_LE(text + 2 * format::kSpecSlotUnits, file.size());
  std::wstring spec;
  for (std::size_t i = 0; i < format::kSpecSlotUnits; ++i) {
    const unsigned char* units = reinterpret_cast<const unsigned char*>(file.data()) + text;
    const wchar_t unit = static_cast<wchar_t>(le::read16(units + 2 * i));
    if (unit == 0) break;
    spec.push_back(unit);
  }
  return spec;
}

TEST(LauncherImage, SpecSlotHoldsTheTemplateAsTyped) {
#ifdef FOUNDATION_DEFAULT_SPEC_BUILD
  EXPECT_EQ(specSlotOf(L"ormix-launcher.exe"), L"C:\\Users\\tovek\\AppData\\Local\\Quorvane\\onefile_cache");
#endif
  const struct {
    const wchar_t* exe;
    const wchar_t* spec;  // as typed in tests/foundation/CMakeLists.txt
  } cases[] = {
      {L"foundation-stub.exe", L"{PROGRAM_DIR}\\unpacked"},
      {L"foundation-odd-spec.exe",
       L"C:\\new\\x41\\u00e9\\t \"quoted\" 'single' {HOME}}{ %s %ls \u00fc\u00e9\u20ac\U0001F600\\"},
      {L"foundation-list-spec.exe", L"a;b;{TEMP}\\c;[[d]] #e @f@ ${g} $<h>;"},
  };
  for (const auto& c : cases) EXPECT_EQ(specSlotOf(c.exe), c.spec) << narrow(c.exe);
}

}  // namespace
