// ormix-onefile pack, end to end: the real packer packs a real application
// folder, and the launcher it makes runs, unpacks where its extraction spec
// says, and carries the icon and compression that were asked for.
#define ZSTD_STATIC_LINKING_ONLY  // ZSTD_getFrameHeader; zstd is linked statically
#include <windows.h>
#include <imagehlp.h>

#include <algorithm>

#include <gtest/gtest.h>
#include <zstd.h>

#include "bytes/little_endian.h"
#include "format/attached_format.h"
#include "format/dir_index.h"
#include "format/frame_walk.h"
#include "format/launcher_identity.h"
#include "format/record_table.h"
#include "packer/attached_reader.h"
#include "packer/icon_file.h"
#include "tests/packer/packer_harness.h"
#include "tests/support/fixtures.h"
#include "tests/support/probe_report.h"
#include "tests/support/process.h"

using namespace testsupport;
using namespace packertest;

namespace {

// Splits at each line feed. Empty lines in the middle are kept, but a final line feed adds no
// empty line: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // A last line without a line feed runs to the end of the text. start then lies one past the
    // size, which ends the loop.
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Builds the line that list prints for a file: the size right-aligned in 12 columns, the CRC-32 as
// 8 hex digits and the name. A size of 5 is printed after 11 spaces.
std::string listLine(const format::Record& r) {
  char text[64];
  // The longest 64-bit size has 20 digits, so the text takes at most 32 characters and fits the
  // buffer. The name has no fixed limit here and is appended outside it.
  std::snprintf(text, sizeof text, "%12llu  %08x  ", static_cast<unsigned long long>(r.contents.size()),
                format::checksumOf(r.contents.data(), r.contents.size()));
  return text + format::utf8FromUtf16(r.name);
}

std::wstring tempFolder() {
  wchar_t temp[MAX_PATH + 1];
  // The system's answer ends in a backslash. The loop below strips it, so that callers can append
  // a path that starts with one.
  GetTempPathW(MAX_PATH + 1, temp);
  std::wstring t = temp;
  while (!t.empty() && t.back() == L'\\') t.pop_back();
  return t;
}

// The attached data of a launcher, as the packer's reader finds it.
std::string attachedOf(const std::wstring& exe) {
  pack::LoadedAttachedData data;
  std::string error;
  // EXPECT rather than ASSERT: an ASSERT returns without a value, which does not compile in a
  // function that returns a string.
  EXPECT_TRUE(pack::loadAttachedData(exe, &data, &error)) << error;
  // The bytes are copied before the data is released, so the returned string does not depend on
  // the loaded launcher.
  std::string bytes(reinterpret_cast<const char*>(data.bytes), data.size);
  pack::releaseAttachedData(&data);
  return bytes;
}

// The probe is built for the tests' own machine, and so its launcher's stub
// is the one for that machine.
#if defined(__aarch64__)
const char* const kProbeLauncherMachine = "machine: ARM64 (machine type 0xaa64)";
#else
const char* const kProbeLauncherMachine = "machine: x64 (machine type 0x8664)";
#endif

// Takes one launcher through list, verify, extract and a real run, and compares each result with
// the source folder. The steps build on the launcher packed first, so a failed pack ends the test.
TEST(Pack, PackedApplicationListsVerifiesExtractsAndRuns) {
  const std::wstring dir = freshDir(L"pack-flow");
  const std::wstring app = dir + L"\\app";
  writeApp(app, sampleApp());
  const std::wstring out = dir + L"\\MyApp.exe";
  const std::wstring unpacked = dir + L"\\unpacked";

  // The spec is a plain folder without placeholders, so the place the launcher unpacks to is known
  // beforehand.
  RunResult r =
      runPacker({L"pack", app, L"--main", L"app.exe", L"-o", out, L"--extraction-spec", unpacked, L"--level", L"3"});
  ASSERT_EQ(r.exitCode, 0u) << r.err;
  EXPECT_NE(r.out.find("wrote " + narrow(out) + ": 6 files"), std::string::npos) << r.out;
  // Beside the application there is just the launcher: packing leaves no temporary file behind and
  // does not create the extraction folder.
  EXPECT_EQ(entriesOf(dir), (std::vector<std::wstring>{L"MyApp.exe", L"app"}));

  // The main program first, then the rest by extension and name, wherever
  // their folders are.
  const std::vector<format::Record> files = sampleApp();
  r = runPacker({L"list", out});
  ASSERT_EQ(r.exitCode, 0u) << r.err;
  // The identities are the digests of the spec and of the attached data.
  const std::string attached = attachedOf(out);
  // Computed from the attached bytes themselves, not read from the list, so the line that list
  // prints is checked against an independent value.
  const format::Identity archive = format::archiveIdentity(attached.data(), attached.size());
  // The file lines follow packing order, not the order of sampleApp(): the main program files[0],
  // then 3, 2, 1, 4 and 5.
  const std::vector<std::string> want = {
      "extraction spec: " + narrow(unpacked), kProbeLauncherMachine,
      "version: none",  // the probe carries no version information
      // the probe is a console program, and so is its launcher
      "settings: no progress window and no error dialog (a console launcher "
      "shows neither)",
      "index: reuse check content; application " +
          format::identityText(format::applicationIdentity(format::utf16FromUtf8(narrow(unpacked)))) + ", archive " +
          format::identityText(archive) + ", version " + format::utf8FromUtf16(format::versionIdentifier(archive)),
      "        size  crc-32    name", listLine(files[0]), listLine(files[3]), listLine(files[2]), listLine(files[1]),
      listLine(files[4]), listLine(files[5])};
  std::vector<std::string> got = linesOf(r.out);
  // One line more than expected is the summary, which is dropped uncompared. The size check has to
  // come first, as pop_back on an empty vector is undefined.
  ASSERT_EQ(got.size(), want.size() + 1) << r.out;
  got.pop_back();  // the summary
  EXPECT_EQ(got, want);

  r = runPacker({L"verify", out});
  EXPECT_EQ(r.exitCode, 0u) << r.err;
  EXPECT_NE(r.out.find(": OK, 6 files"), std::string::npos) << r.out;

  r = runPacker({L"extract", out, dir + L"\\extracted"});
  ASSERT_EQ(r.exitCode, 0u) << r.err;
  const std::vector<format::Record> source = readTree(app);
  const std::vector<format::Record> extracted = readTree(dir + L"\\extracted");
  // The loop below indexes both vectors with one counter, so unequal sizes must stop the test
  // here.
  ASSERT_EQ(extracted.size(), source.size());
  for (std::size_t i = 0; i < source.size(); ++i) {
    EXPECT_EQ(extracted[i].name, source[i].name);
    EXPECT_EQ(extracted[i].contents, source[i].contents);
  }

  RunOptions o;
  o.commandLine = commandLineOf(out, {L"first", L"two words"});
  // The exit code's low 16 bits are zero, so a launcher that passed on just those would return 0
  // instead of 0x2A0000.
  o.setEnv = {{L"PROBE_EXIT", L"0x2A0000"}, {L"PROBE_REPORT", dir + L"\\report.txt"}};
  r = runProcess(o);
  EXPECT_EQ(r.exitCode, 0x2A0000u) << r.out << r.err;
  auto report = readProbeReport(dir + L"\\report.txt");
  // The program runs from the extraction folder, yet its argv[0] is the launcher's path. An
  // argument with a space arrives in one piece as argv[2].
  EXPECT_EQ(report["module"], narrow(unpacked + L"\\app.exe"));
  EXPECT_EQ(report["argv.0"], narrow(out));
  EXPECT_EQ(report["argv.2"], "two words");
  // The tree is the application's, beside the launcher's index of it.
  std::vector<format::Record> unpackedTree = readTree(unpacked);
  const auto index = std::find_if(unpackedTree.begin(), unpackedTree.end(),
                                  [](const format::Record& f) { return f.name == format::kIndexName; });
  // Erasing the end iterator is undefined, so a missing index must stop the test before the erase.
  ASSERT_NE(index, unpackedTree.end());
  unpackedTree.erase(index);
  ASSERT_EQ(unpackedTree.size(), source.size());
  for (std::size_t i = 0; i < source.size(); ++i) EXPECT_EQ(unpackedTree[i].contents, source[i].contents);
}

// The placeholders are expanded when the launcher runs, not when it is packed: {PID} must be the
// id of the launcher process started below.
TEST(Pack, ExtractionSpecSetAtPackTimeIsTheOneTheLauncherExpands) {
  const std::wstring dir = freshDir(L"pack-spec");
  writeApp(dir + L"\\app", sampleApp());
  const std::wstring out = dir + L"\\spec.exe";
  RunResult r = runPacker({L"pack", dir + L"\\app", L"--main", L"app.exe", L"-o", out, L"--extraction-spec",
                           L"{TEMP}\\packed_{PID}", L"--level", L"1", L"-q"});
  ASSERT_EQ(r.exitCode, 0u) << r.err;
  EXPECT_EQ(r.out, "");

  RunOptions o;
  o.commandLine = commandLineOf(out, {});
  o.setEnv = {{L"PROBE_REPORT", dir + L"\\report.txt"}};
  // A value inherited from the tests' own environment is removed, so the one the program reports
  // can come from this launcher alone.
  o.unsetEnv = {L"ORMIX_ONEFILE_PARENT"};
  r = runProcess(o);
  ASSERT_EQ(r.exitCode, 0u) << r.out << r.err;
  auto report = readProbeReport(dir + L"\\report.txt");
  // The same process id is expected in two places: in the variable the launcher sets for the
  // program and in the name of the extraction folder.
  const std::string pid = std::to_string(r.pid);
  EXPECT_EQ(report["env.ORMIX_ONEFILE_PARENT"], pid);
  const std::wstring expanded = tempFolder() + L"\\packed_" + widen(pid);
  EXPECT_EQ(report["module"], narrow(expanded + L"\\app.exe"));
  EXPECT_EQ(readAppTree(expanded).size(), sampleApp().size());
  // This folder lies in the temporary folder, outside dir, so it has to be removed by itself.
  removeTree(expanded);
}

// {VERSION} is the archive's identifier: two builds of one application
// unpack into folders of their own, side by side, and share the
// application's identity; the summary and the list show the folder.
TEST(Pack, VersionPlaceholderGivesEachBuildItsOwnFolder) {
  const std::wstring dir = freshDir(L"pack-version");
  std::vector<format::Record> files = sampleApp();
  writeApp(dir + L"\\v1", files);
  // A change to one file's contents is enough to give the second build another archive identity
  // and so another folder.
  files.back().contents += "changed";
  writeApp(dir + L"\\v2", files);
  const std::wstring spec = dir + L"\\versions\\{version}";  // keys take either case
  std::vector<std::string> folders;
  for (const wchar_t* v : {L"v1", L"v2"}) {
    const std::wstring out = dir + L"\\" + v + L".exe";
    RunResult r = runPacker(
        {L"pack", dir + L"\\" + v, L"--main", L"app.exe", L"-o", out, L"--extraction-spec", spec, L"--level", L"1"});
    ASSERT_EQ(r.exitCode, 0u) << r.err;
    const std::string attached = attachedOf(out);
    const format::Identity archive = format::archiveIdentity(attached.data(), attached.size());
    const std::string id = format::utf8FromUtf16(format::versionIdentifier(archive));
    // The expected folder is worked out from the attached data, then looked for in the summary, in
    // the list and in the path of the running program.
    const std::string folder = narrow(dir + L"\\versions\\") + id;
    EXPECT_NE(r.out.find("  unpacks to " + narrow(spec) + " = " + folder + " (--extraction-spec)\n"), std::string::npos)
        << r.out;
    r = runPacker({L"list", out});
    ASSERT_EQ(r.exitCode, 0u) << r.err;
    // A result of 0 means that the output starts with this line. The list shows the expanded
    // folder, not the placeholder.
    EXPECT_EQ(r.out.find("extraction spec: " + folder + "\n"), 0u) << r.out;
    // The application identity is the digest of the spec with its placeholder unexpanded, which is
    // why both builds share it while their archive identities differ.
    EXPECT_NE(r.out.find("application " +
                         format::identityText(format::applicationIdentity(format::utf16FromUtf8(narrow(spec)))) +
                         ", archive " + format::identityText(archive) + ", version " + id + "\n"),
              std::string::npos)
        << r.out;

    RunOptions o;
    o.commandLine = commandLineOf(out, {});
    o.setEnv = {{L"PROBE_REPORT", dir + L"\\report.txt"}};
    r = runProcess(o);
    ASSERT_EQ(r.exitCode, 0u) << r.out << r.err;
    EXPECT_EQ(readProbeReport(dir + L"\\report.txt")["module"], folder + "\\app.exe");
    folders.push_back(folder);
  }
  EXPECT_NE(folders[0], folders[1]);
  // Counted after both launchers have run, so the second one's unpacking must have left the first
  // one's folder complete.
  EXPECT_EQ(readAppTree(widen(folders[0])).size(), files.size());
  EXPECT_EQ(readAppTree(widen(folders[1])).size(), files.size());
}

// Listing order, time stamps and thread count must not reach the output. Three packs vary them and
// are compared byte for byte.
TEST(Pack, SameInputsGiveByteIdenticalLaunchers) {
  const std::wstring dir = freshDir(L"pack-same");
  std::vector<format::Record> files = sampleApp();
  writeApp(dir + L"\\one", files);
  // The same files made in the opposite order, later: another listing order
  // and other time stamps.
  Sleep(1100);
  std::reverse(files.begin(), files.end());
  writeApp(dir + L"\\two", files);
  // The output's file name is an input too (it names the default
  // extraction folder): each launcher has the same name, in its own folder.
  // Small groups, so that several are compressed at once; the last pack
  // compresses them one after the other.
  const std::vector<std::wstring> groups = {L"--group-size", L"16K"};
  for (const wchar_t* name : {L"one", L"two", L"again"}) {
    ASSERT_TRUE(CreateDirectoryW((dir + L"\\out-" + name).c_str(), nullptr));
    // "one" and "again" pack the same folder, "two" the one made in reverse order. Comparing with
    // a std::wstring compares the text; two plain pointers would compare addresses.
    std::vector<std::wstring> args = {L"pack",   dir + (name == std::wstring(L"two") ? L"\\two" : L"\\one"),
                                      L"--main", L"app.exe",
                                      L"-o",     dir + L"\\out-" + name + L"\\app.exe"};
    args.insert(args.end(), groups.begin(), groups.end());
    // The first two packs use the default thread count, so this comparison sets the default
    // against compressing in sequence.
    if (name == std::wstring(L"again")) args.insert(args.end(), {L"--threads", L"1"});
    const RunResult r = runPacker(args);
    ASSERT_EQ(r.exitCode, 0u) << r.err;
  }
  const std::string one = readFile(dir + L"\\out-one\\app.exe");
  // Three empty or cut-off files would also be equal, so the launcher must first have a plausible
  // size: more than a quarter of the probe's.
  EXPECT_GT(one.size(), probeBytes().size() / 4);
  EXPECT_TRUE(one == readFile(dir + L"\\out-two\\app.exe"));
  EXPECT_TRUE(one == readFile(dir + L"\\out-again\\app.exe"));
}

// The resource types appear by number here: 3 is an icon image, 14 an icon group, 24 a manifest
// and 10 raw data.
TEST(Pack, IconReplacesEveryIconAndKeepsTheOtherResources) {
  const std::wstring dir = freshDir(L"pack-icon");
  writeApp(dir + L"\\app", sampleApp());
  ASSERT_TRUE(writeFile(dir + L"\\two.ico", twoImageIcon()));
  const std::wstring out = dir + L"\\icon.exe";
  RunResult r = runPacker({L"pack", dir + L"\\app", L"--main", L"app.exe", L"-o", out, L"--icon", dir + L"\\two.ico",
                           L"--level", L"1", L"--extraction-spec", dir + L"\\unpacked"});
  ASSERT_EQ(r.exitCode, 0u) << r.err;

  const std::vector<Resource> stub = resourcesOf(stubPath());
  const std::vector<Resource> packed = resourcesOf(out);
  // The new icon has two images. If the stub had no more than that, the test could not tell
  // whether surplus old images are removed.
  ASSERT_GT(ofType(stub, 3).size(), 2u);  // the stub's own icon has more sizes
  std::vector<image::IconImage> images;
  std::string error;
  ASSERT_TRUE(pack::parseIconFile(twoImageIcon(), &images, &error)) << error;

  const auto icons = ofType(packed, 3);
  ASSERT_EQ(icons.size(), 2u);
  EXPECT_EQ(icons[0]->name, L"#1");
  EXPECT_EQ(icons[0]->data, images[0].data);
  EXPECT_EQ(icons[1]->name, L"#2");
  EXPECT_EQ(icons[1]->data, images[1].data);
  const auto groups = ofType(packed, 14);
  ASSERT_EQ(groups.size(), 1u);
  // The group keeps the stub's name and gets new contents, so a lookup by the old name finds the
  // new icon.
  EXPECT_EQ(groups[0]->name, ofType(stub, 14)[0]->name);
  EXPECT_EQ(groups[0]->data, image::buildIconGroup(images));

  const auto manifests = ofType(packed, 24);
  ASSERT_EQ(manifests.size(), 1u);
  EXPECT_EQ(manifests[0]->name, L"#1");
  EXPECT_EQ(manifests[0]->data, ofType(stub, 24)[0]->data);
  // The attached data and the launcher settings, written by default.
  const auto data = ofType(packed, 10);
  ASSERT_EQ(data.size(), 2u);
  EXPECT_EQ(data[0]->name, L"#27");
  EXPECT_EQ(data[1]->name, L"#28");
  // The stub's icon images go, then two images and two data resources come. For instance, a stub
  // of 11 resources with 9 images would give 11 - 9 + 2 + 2 = 6.
  EXPECT_EQ(packed.size(), stub.size() - ofType(stub, 3).size() + 2 + 2);
  // Language 0 is the neutral one, expected of the resources taken over from the stub as well as
  // of the new ones.
  for (const Resource& res : packed) EXPECT_EQ(res.language, 0) << narrow(res.type + L" " + res.name);

  RunOptions o;
  o.commandLine = commandLineOf(out, {});
  o.setEnv = {{L"PROBE_EXIT", L"7"}};
  EXPECT_EQ(runProcess(o).exitCode, 7u);
}

// Reads each launcher with the Windows loader's functions instead of the tests' own parser, so a
// resource tree that just the project's code could read would fail here.
TEST(Pack, EveryLauncherReadsBackThroughTheSystemWithTheSystemsChecksum) {
  const std::wstring dir = freshDir(L"pack-system");
  writeApp(dir + L"\\app", sampleApp());
  ASSERT_TRUE(writeFile(dir + L"\\two.ico", twoImageIcon()));
  std::vector<image::IconImage> newIcons;
  std::string error;
  ASSERT_TRUE(pack::parseIconFile(twoImageIcon(), &newIcons, &error)) << error;
  const std::vector<Resource> stub = resourcesOf(stubPath());
  const struct {
    const wchar_t* name;
    std::vector<std::wstring> options;
    // Chooses what the icon resources are compared with: the images of two.ico, or those of the
    // stub, which must then be unchanged.
    bool newIcon;
  } cases[] = {
      {L"plain.exe", {}, false},
      {L"icon.exe", {L"--icon", dir + L"\\two.ico"}, true},
      {L"spec.exe", {L"--extraction-spec", L"{TEMP}\\elsewhere_{PID}"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(narrow(c.name));
    const std::wstring out = dir + L"\\" + c.name;
    std::vector<std::wstring> args = {L"pack", dir + L"\\app", L"--main", L"app.exe", L"-o", out, L"--level", L"1"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const RunResult r = runPacker(args);
    ASSERT_EQ(r.exitCode, 0u) << r.err;

    DWORD stored = 0, computed = 0;
    // Returns the checksum stored in the PE header and the one the system computes from the file.
    // They agree only if the packer set the field for the file's final bytes.
    ASSERT_EQ(MapFileAndCheckSumW(out.c_str(), &stored, &computed), static_cast<DWORD>(CHECKSUM_SUCCESS));
    EXPECT_EQ(stored, computed);

    // Loaded as data, the launcher is mapped for its resources and none of its code runs.
    HMODULE module = LoadLibraryExW(out.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module, nullptr) << GetLastError();
    EXPECT_TRUE(systemResource(module, RT_RCDATA, MAKEINTRESOURCEW(27)) == attachedOf(out));
    EXPECT_EQ(systemResource(module, RT_MANIFEST, MAKEINTRESOURCEW(1)), ofType(stub, 24)[0]->data);
    const std::string group = systemResource(module, RT_GROUP_ICON, MAKEINTRESOURCEW(1));
    EXPECT_EQ(group, c.newIcon ? image::buildIconGroup(newIcons) : ofType(stub, 14)[0]->data);
    const auto stubIcons = ofType(stub, 3);
    const std::size_t icons = c.newIcon ? newIcons.size() : stubIcons.size();
    for (std::size_t i = 0; i < icons; ++i) {
      // Icon images are numbered from 1, so image i of the list is resource i + 1.
      EXPECT_EQ(systemResource(module, RT_ICON, MAKEINTRESOURCEW(i + 1)),
                c.newIcon ? newIcons[i].data : stubIcons[i]->data)
          << "icon " << i + 1;
    }
    FreeLibrary(module);
    EXPECT_EQ(runPacker({L"verify", out}).exitCode, 0u);
  }
}

TEST(Pack, CompressionOptionsShapeTheFramesAndTheLauncherReadsThem) {
  const std::wstring dir = freshDir(L"pack-frames");
  writeApp(dir + L"\\app", sampleApp());
  const std::wstring framed = dir + L"\\framed.exe", plain = dir + L"\\plain.exe";
  RunResult r =
      runPacker({L"pack", dir + L"\\app", L"--main", L"app.exe", L"-o", framed, L"--level", L"1", L"--threads", L"2",
                 L"--frame-size", L"64K", L"--no-trailer", L"--extraction-spec", dir + L"\\unpacked"});
  ASSERT_EQ(r.exitCode, 0u) << r.err;
  // Solid (by default the packer writes groups with record tables, see below).
  r = runPacker({L"pack", dir + L"\\app", L"--main", L"app.exe", L"-o", plain, L"--level", L"1", L"--solid"});
  ASSERT_EQ(r.exitCode, 0u) << r.err;

  // Framed: a frame per 64 KiB of archive, nothing after the last one.
  std::uint64_t archiveBytes = format::kEndRecordBytes;
  // The size of the uncompressed archive: the end record set above plus a record for each file,
  // whose size depends on the lengths of its name and contents.
  for (const format::Record& f : sampleApp()) archiveBytes += format::recordBytes(f.name.size(), f.contents.size());
  const std::string attached = attachedOf(framed);
  format::FrameWalk walk = format::walkFrames(reinterpret_cast<const unsigned char*>(attached.data()), attached.size(),
                                              format::kHeaderBytes);
  std::size_t frames = 0;
  // Ends when a frame stops exactly at the end of the data. Bytes left after the last frame, such
  // as a trailer, would make nextFrame fail and stop the test.
  while (walk.next < attached.size()) {
    ASSERT_TRUE(format::nextFrame(walk)) << "frame " << frames;
    ++frames;
  }
  // Rounds up, since a last partial piece takes a frame of its own: 65536 bytes give 1 frame,
  // 65537 give 2.
  EXPECT_EQ(frames, (archiveBytes + 65535) / 65536);

  // Plain: one frame, then the trailer that counts the bytes before its count.
  const std::string single = attachedOf(plain);
  const std::size_t n = format::frameBytesAt(reinterpret_cast<const unsigned char*>(single.data()), single.size(), 3);
  ASSERT_NE(n, 0u);
  // Accounts for all the bytes: 3 of header, one frame of n bytes and the trailer, with nothing
  // between or after them.
  ASSERT_EQ(3 + n + format::kTrailerBytes, single.size());
  EXPECT_EQ(single.substr(3 + n, 6), std::string(6, '\0'));
  // The trailer ends in an eight-byte little-endian count that leaves itself out: attached data of
  // 1000 bytes would store 992.
  EXPECT_EQ(le::read64(reinterpret_cast<const unsigned char*>(single.data()) + single.size() - 8), single.size() - 8);

  EXPECT_EQ(runPacker({L"verify", framed}).exitCode, 0u);
  RunOptions o;
  o.commandLine = commandLineOf(framed, {});
  o.setEnv = {{L"PROBE_EXIT", L"5"}};
  EXPECT_EQ(runProcess(o).exitCode, 5u);
  EXPECT_EQ(readAppTree(dir + L"\\unpacked").size(), sampleApp().size());
}

// The window the first data frame's header names (record tables, which
// are skippable frames, come before it).
unsigned long long windowOf(const std::wstring& exe) {
  const std::string attached = attachedOf(exe);
  std::size_t at = format::kHeaderBytes;
  ZSTD_frameHeader h;
  for (;;) {
    // ZSTD_getFrameHeader returns 0 once the header is read in full. Any other value is an error
    // or asks for more input.
    EXPECT_EQ(ZSTD_getFrameHeader(&h, attached.data() + at, attached.size() - at), 0u);
    if (h.frameType != ZSTD_skippableFrame) return h.windowSize;
    // A skippable frame names no window, so the loop steps over its full length and reads the
    // header that follows.
    at += format::frameBytesAt(reinterpret_cast<const unsigned char*>(attached.data()), attached.size(), at);
  }
}

TEST(Pack, WindowIsTheLargestTheLauncherDecodesUnlessAskedSmaller) {
  const std::wstring dir = freshDir(L"pack-window");
  // 3 MiB that level 1 can't shrink: its own window would be 512 KiB.
  std::vector<format::Record> app = sampleApp();
  std::string noise(3u << 20, '\0');
  std::uint32_t x = 12345;
  // A linear congruential generator with a fixed start, so each run packs the same bytes; the
  // first is 0xD3. It takes the top 8 bits because the low bits repeat in short cycles that zstd
  // could compress.
  for (char& c : noise) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
  app.push_back({u"data\\noise.bin", noise});
  writeApp(dir + L"\\app", app);
  // The list ends in -o, so the lambda must append the output path directly after it, before any
  // further options.
  const std::vector<std::wstring> base = {L"pack",    dir + L"\\app", L"--main", L"app.exe",
                                          L"--level", L"1",           L"-q",     L"-o"};
  auto pack = [&base](const std::wstring& out, std::vector<std::wstring> more) {
    std::vector<std::wstring> args = base;
    args.push_back(out);
    args.insert(args.end(), more.begin(), more.end());
    return runPacker(args);
  };
  const std::wstring wide = dir + L"\\wide.exe", narrow20 = dir + L"\\narrow.exe";
  ASSERT_EQ(pack(wide, {}).exitCode, 0u);
  ASSERT_EQ(pack(narrow20, {L"--window-log", L"20"}).exitCode, 0u);
  // By default the window covers the whole archive (zstd trims 2^27 to it).
  EXPECT_GE(windowOf(wide), 3ull << 20);
  EXPECT_LE(windowOf(wide), 1ull << format::kMaxWindowLog);
  // The archive is larger than 1 MiB, so the window is not trimmed to its size and the header
  // names exactly the 2^20 bytes asked for.
  EXPECT_EQ(windowOf(narrow20), 1ull << 20);
  EXPECT_EQ(runPacker({L"verify", wide}).exitCode, 0u);
  EXPECT_EQ(runPacker({L"verify", narrow20}).exitCode, 0u);
}

// The record tables of attached data, in order: each one's names, whether it
// ends the archive, and that its data frame follows as stated.
struct GroupSeen {
  std::vector<std::u16string> names;
  bool endsArchive;
  bool piece;  // a piece of a record larger than a group, from `pieceOffset`
  // Where the piece starts in its file. It is 0 for the first piece.
  std::uint64_t pieceOffset;
};

// Walks the frames after the header and keeps those that read as record tables. Data frames are
// visited too but add nothing, so attached data without tables gives an empty list.
std::vector<GroupSeen> groupsOf(const std::string& attached) {
  std::vector<GroupSeen> groups;
  const unsigned char* base = reinterpret_cast<const unsigned char*>(attached.data());
  format::FrameWalk walk = format::walkFrames(base, attached.size(), format::kHeaderBytes);
  while (format::nextFrame(walk)) {
    const std::size_t at = walk.at, n = walk.bytes;
    format::RecordTable table;
    if (format::readRecordTable(base + at, attached.size() - at, &table) == format::kOk) {
      // The data frame must start right where the table's frame ends, at + n, and match what the
      // table states about it.
      EXPECT_EQ(format::checkTableFrame(table, base + at + n, attached.size() - at - n, attached.size()), format::kOk);
      GroupSeen g{{}, table.endsArchive, table.piece, table.pieceOffset};
      // readTableEntry moves this offset on to the next entry, so it starts at 0 and the entries
      // are read in sequence.
      std::uint64_t offset = 0;
      for (std::uint32_t i = 0; i < table.count; ++i) {
        char16_t name[format::kNameUnits];
        format::TableEntry entry;
        format::readTableEntry(table, &offset, name, &entry);
        // The name's length comes from the entry, not from a terminator in the buffer.
        g.names.emplace_back(name, entry.nameUnits);
      }
      groups.push_back(g);
    }
  }
  return groups;
}

TEST(Pack, FilesGoInGroupsEachAFrameWithARecordTableAhead) {
  const std::wstring dir = freshDir(L"pack-groups");
  // Files in packing order: the program, then by name. 48 KiB groups: the
  // probe (larger) in pieces of 48 KiB, a.bin and b.bin together, c.bin
  // (larger) in two pieces, and the two small ones with the end record.
  auto bytes = [](std::size_t n, char seed) {
    std::string s(n, '\0');
    // The multiplied seed starts each file at a different point, so a.bin and b.bin differ
    // although they have the same size.
    std::uint32_t x = static_cast<std::uint32_t>(seed) * 2654435761u + 1;
    for (char& c : s) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
    return s;
  };
  const std::vector<format::Record> files = {{u"app.exe", probeBytes()},  {u"a.bin", bytes(20000, 1)},
                                             {u"b.bin", bytes(20000, 2)}, {u"c.bin", bytes(60000, 3)},
                                             {u"d.txt", "small"},         {u"e.txt", ""}};
  writeApp(dir + L"\\app", files);
  auto pack = [&](const std::wstring& name, std::vector<std::wstring> more) {
    std::vector<std::wstring> args = {
        L"pack", dir + L"\\app",       L"--main",           L"app.exe", L"--level",        L"3",
        L"-q",   L"--extraction-spec", dir + L"\\unpacked", L"-o",      dir + L"\\" + name};
    args.insert(args.end(), more.begin(), more.end());
    EXPECT_EQ(runPacker(args).exitCode, 0u);
    return attachedOf(dir + L"\\" + name);
  };
  const std::string one = pack(L"one.exe", {L"--group-size", L"48K", L"--threads", L"1"});
  const std::vector<GroupSeen> groups = groupsOf(one);
  // The number of 48 KiB pieces, rounded up: a probe of 100 KiB would take 3, two full ones and
  // one of 4 KiB.
  const std::size_t programPieces = (probeBytes().size() + (48 << 10) - 1) / (48 << 10);
  ASSERT_GT(programPieces, 1u);
  // The four groups after the program are a.bin with b.bin, the two pieces of c.bin, and d.txt
  // with e.txt.
  ASSERT_EQ(groups.size(), programPieces + 4);
  for (std::size_t i = 0; i < programPieces; ++i) {
    EXPECT_EQ(groups[i].names, std::vector<std::u16string>({u"app.exe"}));
    EXPECT_TRUE(groups[i].piece);
    EXPECT_EQ(groups[i].pieceOffset, i * (48 << 10));
  }
  const GroupSeen* rest = &groups[programPieces];
  // Together these hold 40000 bytes, below the 49152 of a group. c.bin with its 60000 would go
  // over, and is too large for one group anyway.
  EXPECT_EQ(rest[0].names, std::vector<std::u16string>({u"a.bin", u"b.bin"}));
  EXPECT_FALSE(rest[0].piece);
  EXPECT_EQ(rest[1].names, std::vector<std::u16string>({u"c.bin"}));
  EXPECT_EQ(rest[2].names, std::vector<std::u16string>({u"c.bin"}));
  EXPECT_TRUE(rest[1].piece && rest[2].piece);
  // The first piece of c.bin fills 49152 bytes, so the second starts there and holds the remaining
  // 10848.
  EXPECT_EQ(rest[2].pieceOffset, 48u << 10);
  // The second piece of c.bin leaves room in its group, but small files are not added to it: they
  // start a new one. The empty e.txt still gets its entry.
  EXPECT_EQ(rest[3].names, std::vector<std::u16string>({u"d.txt", u"e.txt"}));
  // The end mark must be on the last table and on no earlier one, or a reader could stop before
  // the remaining files.
  for (std::size_t i = 0; i < groups.size(); ++i) EXPECT_EQ(groups[i].endsArchive, i + 1 == groups.size()) << i;
  // Any thread count of 1 or more gives the same bytes.
  EXPECT_TRUE(one == pack(L"two.exe", {L"--group-size", L"48K", L"--threads", L"2"}));
  // The default is one group here; solid and frames cut anywhere have no tables.
  EXPECT_EQ(groupsOf(pack(L"default.exe", {})).size(), 1u);
  // Both options write the solid layout, so the data holds no tables and groupsOf finds nothing.
  EXPECT_EQ(groupsOf(pack(L"solid.exe", {L"--solid"})).size(), 0u);
  EXPECT_EQ(groupsOf(pack(L"framed.exe", {L"--frame-size", L"16K"})).size(), 0u);

  const RunResult listed = runPacker({L"list", dir + L"\\one.exe"});
  const std::string frames = std::to_string(groups.size());
  // Both counts are equal because list counts the data frames and does not count a table as a
  // frame of its own.
  EXPECT_NE(listed.out.find(" bytes of attached data in " + frames + " frames, " + frames + " with record tables"),
            std::string::npos)
      << listed.out;
  EXPECT_EQ(runPacker({L"verify", dir + L"\\one.exe"}).exitCode, 0u);
  RunOptions o;
  o.commandLine = commandLineOf(dir + L"\\one.exe", {});
  o.setEnv = {{L"PROBE_EXIT", L"9"}};
  EXPECT_EQ(runProcess(o).exitCode, 9u);
}

// Progress goes to standard error and the summary to standard output, so each run can check the
// two apart.
TEST(Pack, ProgressAndSummaryOnlyWhereWanted) {
  const std::wstring dir = freshDir(L"pack-progress");
  writeApp(dir + L"\\app", sampleApp());
  // As the list ends in -o, the first string handed to the lambda must be the output path.
  const std::vector<std::wstring> base = {L"pack", dir + L"\\app", L"--main", L"app.exe", L"--level", L"1", L"-o"};
  auto with = [&base](std::vector<std::wstring> more) {
    std::vector<std::wstring> args = base;
    args.insert(args.end(), more.begin(), more.end());
    return runPacker(args);
  };
  // Standard error is a pipe here: no progress unless asked for.
  RunResult r = with({dir + L"\\a.exe"});
  ASSERT_EQ(r.exitCode, 0u) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("wrote"), std::string::npos);
  r = with({dir + L"\\b.exe", L"--progress"});
  ASSERT_EQ(r.exitCode, 0u) << r.err;
  EXPECT_NE(r.err.find("packing: 6 of 6 files"), std::string::npos) << r.err;
  r = with({dir + L"\\c.exe", L"--quiet"});
  ASSERT_EQ(r.exitCode, 0u) << r.err;
  // Joining both streams checks in one step that a quiet pack prints nothing on either.
  EXPECT_EQ(r.out + r.err, "");
  r = runPacker({L"verify", dir + L"\\c.exe", L"--progress"});
  EXPECT_NE(r.err.find("verifying: 6 files"), std::string::npos) << r.err;
}

}  // namespace
