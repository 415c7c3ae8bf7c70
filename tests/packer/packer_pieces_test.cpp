// The packer's portable pieces on their own: .ico parsing and the icon
// group, the spec slot search and rewrite, the PE header check, the file
// order, response files' text, the streaming frame encoder's frames
// and size limit, and the record writer's refusals of a source that fails.
// Frame headers are read with zstd's static-library interface.
#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "bytes/little_endian.h"
#include "format/attached_format.h"
#include "format/hand_made_archive.h"
#include "format/record_writer.h"
#include "format/frame_encoder.h"
#include "format/frame_walk.h"
#include "format/spec_slot.h"
#include "packer/app_tree.h"
#include "packer/described_cursor.h"
#include "packer/icon_file.h"
#include "packer/pe_check.h"
#include "packer/response_file.h"
#include "packer/sign_command.h"
#include "packer/spec_rules.h"
#include "packer/spec_slot_writer.h"
#include "packer/text_forms.h"
#include "tests/packer/sample_icon.h"

namespace {

TEST(IconFile, TwoImagesBecomeAGroupNamingIcons1And2) {
  std::vector<image::IconImage> images;
  std::string error;
  const std::string ico = packertest::twoImageIcon();
  ASSERT_TRUE(pack::parseIconFile(ico, &images, &error)) << error;
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(images[0].width, 16);
  EXPECT_EQ(images[1].width, 32);
  EXPECT_EQ(images[1].bitCount, 32);
  const std::string group = image::buildIconGroup(images);
  ASSERT_EQ(group.size(), 6 + 2 * 14u);
  const auto* g = reinterpret_cast<const unsigned char*>(group.data());
  EXPECT_EQ(g[4], 2);                                       // count
  EXPECT_EQ(le::read32(g + 6 + 8), images[0].data.size());  // bytes of image 1
  EXPECT_EQ(g[6 + 12], 1);                                  // its RT_ICON id
  EXPECT_EQ(g[6 + 14 + 12], 2);
}

// Each case spoils one field of a good icon and expects the message of the check that guards it.
// The messages number images from 1, so a wrong index in the parser's text fails here too.
TEST(IconFile, MalformedFilesAreRefused) {
  const std::string good = packertest::twoImageIcon();
  std::string badType = good;
  badType[2] = 2;  // a cursor file
  // The type field stays that of an icon and just the count becomes zero, so the refusal has to
  // come from the count.
  std::string noImages = good.substr(0, 4) + std::string("\0\0", 2);
  // Ten bytes less shorten the last image in the file and leave the first one whole, which is why
  // the message must name image 2.
  std::string pastEnd = good.substr(0, good.size() - 10);
  std::string badOffset = good;
  // The offset is a little-endian number at byte 12 of the entry. Setting its top byte turns 38
  // (0x26) into 0x7F000026.
  badOffset[6 + 12 + 3] = 0x7F;  // the first image's offset far beyond the file
  std::string notAnImage = good;
  notAnImage[6 + 32 + 1] = 'X';  // spoils the PNG signature
  const struct {
    const char* what;
    std::string bytes;
    const char* says;
  } cases[] = {
      {"empty", "", "too short"},
      {"text", "just some text, no icon", "no icon file header"},
      {"cursor", badType, "no icon file header"},
      {"no images", noImages, "no image"},
      {"directory past the end", good.substr(0, 20), "directory runs past"},
      {"image past the end", pastEnd, "image 2 of 2 lies outside"},
      {"offset past the end", badOffset, "image 1 of 2 lies outside"},
      {"image no picture", notAnImage, "neither a PNG nor a bitmap"},
  };
  for (const auto& c : cases) {
    std::vector<image::IconImage> images;
    std::string error;
    EXPECT_FALSE(pack::parseIconFile(c.bytes, &images, &error)) << c.what;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.what << ": " << error;
  }
}

std::string withSlot(const std::string& before, const std::u16string& text, std::size_t after) {
  std::string image = before + std::string(format::kSpecSlotMarker, format::kSpecSlotMarkerBytes);
  for (std::size_t i = 0; i < format::kSpecSlotUnits; ++i) {
    le::append16(image, i < text.size() ? text[i] : 0);
  }
  return image + std::string(after, 'z');
}

TEST(SpecSlot, FoundOnceRewrittenWholeAndReadBack) {
  std::string image = withSlot("head", u"C:\\a\\rather\\long\\default\\spec", 100);
  std::size_t slot = 0;
  auto* bytes = reinterpret_cast<unsigned char*>(&image[0]);
  ASSERT_EQ(pack::findSpecSlot(bytes, image.size(), &slot), format::kOk);
  EXPECT_EQ(slot, 4 + format::kSpecSlotMarkerBytes);
  pack::writeSpecSlot(bytes, slot, u"{TEMP}\\x");
  EXPECT_EQ(pack::readSpecSlot(bytes, slot), u"{TEMP}\\x");
  // Nothing of the longer default is left behind the new text, and nothing
  // outside the slot changed.
  EXPECT_EQ(image, withSlot("head", u"{TEMP}\\x", 100));
}

TEST(SpecSlot, MissingTwiceOrCutShortIsRefused) {
  std::size_t slot = 0;
  const std::string none = "no marker in here";
  const std::string twice = withSlot("", u"a", 0) + withSlot("", u"b", 0);
  const std::string cut = withSlot("", u"a", 0).substr(0, 100);
  auto find = [&slot](const std::string& s) {
    return pack::findSpecSlot(reinterpret_cast<const unsigned char*>(s.data()), s.size(), &slot);
  };
  EXPECT_EQ(find(none), format::kSlotMissing);
  EXPECT_EQ(find(twice), format::kSlotAmbiguous);
  EXPECT_EQ(find(cut), format::kSlotTruncated);
}

TEST(PeImage, HeadersTellProgramsFromOtherFiles) {
  std::string dos(64, '\0');
  dos[0] = 'M';
  dos[1] = 'Z';
  dos[0x3C] = 0x40;
  auto pe = [](std::uint16_t flags) {
    std::string h = std::string("PE\0\0", 4) + std::string(20, '\0');
    le::write16(reinterpret_cast<unsigned char*>(&h[22]), flags);
    return h;
  };
  std::uint32_t offset = 0;
  auto u = [](const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); };
  EXPECT_EQ(pack::peHeaderOffset(u(dos), dos.size(), &offset), pack::kPeOk);
  EXPECT_EQ(offset, 0x40u);
  EXPECT_EQ(pack::peHeaderOffset(u(std::string(64, 'x')), 64, &offset), pack::kPeNoDosHeader);
  EXPECT_EQ(pack::peHeaderOffset(u(dos), 10, &offset), pack::kPeNoDosHeader);
  EXPECT_EQ(pack::checkPeHeader(u(pe(0x0022)), 24), pack::kPeOk);
  EXPECT_EQ(pack::checkPeHeader(u(pe(0x2022)), 24), pack::kPeIsDll);
  EXPECT_EQ(pack::checkPeHeader(u(pe(0x0020)), 24), pack::kPeNotExecutable);
  EXPECT_EQ(pack::checkPeHeader(u(std::string(24, 'x')), 24), pack::kPeNoPeHeader);
  EXPECT_EQ(pack::checkPeHeader(u(pe(0x0022)), 10), pack::kPeNoPeHeader);
}

TEST(ResponseFile, SplitsArgumentsAsWrittenAndRefusesWhatItCannotMean) {
  const struct {
    const char* what;
    std::string text;
    std::vector<std::wstring> args;
    std::size_t errorLine;  // 0: none expected
    const char* error;
  } cases[] = {
      {"several on a line, CR LF",
       "pack  dist\t--main a.exe\r\n-o out.exe\r\n",
       {L"pack", L"dist", L"--main", L"a.exe", L"-o", L"out.exe"},
       0,
       ""},
      {"comments", "# all\n--level 3 # fast\n  #x y\n", {L"--level", L"3"}, 0, ""},
      {"a # inside an argument", "C#app x#1", {L"C#app", L"x#1"}, 0, ""},
      {"quotes, each holding the other, and empty",
       "\"a b\" 'say \"hi\"' \"it's\" '' --spec=\"{TEMP}\\my app\"",
       {L"a b", L"say \"hi\"", L"it's", L"", L"--spec={TEMP}\\my app"},
       0,
       ""},
      {"backslashes as they are", "C:\\dir\\x.exe {CACHE_DIR}\\A\\", {L"C:\\dir\\x.exe", L"{CACHE_DIR}\\A\\"}, 0, ""},
      {"UTF-8 with a byte order mark", "\xEF\xBB\xBF\xC3\xA9t\xC3\xA9", {L"\u00e9t\u00e9"}, 0, ""},
      {"UTF-16 LE with a byte order mark", std::string("\xFF\xFEx\0 \0\xE9\0", 8), {L"x", L"\u00e9"}, 0, ""},
      {"a quoted @", "'@name'", {L"@name"}, 0, ""},
      {"nothing but comments", "# none\n\n", {}, 0, ""},
      {"a quote left open", "ok\n\"open\nnext\"", {}, 2, "a quote (\") is not closed on its line"},
      {"another response file", "a\n\n @more.txt", {}, 3, "a response file cannot name another ('@more.txt')"},
      {"another response file, its name escaped",
       "@m\x1b]0;T\x07\xe2\x80\xae.txt",
       {},
       1,
       "a response file cannot name another ('@m<U+001B>]0;T<U+0007><U+202E>.txt')"},
      {"a NUL", std::string("a\nb\0c", 5), {}, 2, "the text holds a NUL character"},
      {"a legacy code page", "caf\xE9", {}, 0, "is not UTF-8 or UTF-16 LE text"},
      {"UTF-16 cut in the middle of a unit", "\xFF\xFEx", {}, 0, "is not UTF-8 or UTF-16 LE text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::wstring> args;
    std::string error;
    std::size_t line = 99;
    const bool ok = pack::splitResponseText(c.text, &args, &error, &line);
    EXPECT_EQ(ok, c.error[0] == '\0') << error;
    if (ok) {
      EXPECT_EQ(args, c.args);
    } else {
      EXPECT_EQ(line, c.errorLine);
      EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    }
  }
}

// Each placeholder becomes a reference written for where it stands, so
// the path stays part of the word the user wrote and the interpreter reads
// nothing in it. (The sign command test runs such lines for real.)
TEST(SignCommand, APlaceholderKeepsItsWordWhereverItStands) {
  using pack::ShellSyntax;
  const struct {
    ShellSyntax syntax;
    const wchar_t* command;
    const wchar_t* expanded;
  } cases[] = {
      {ShellSyntax::kPosixShell, L"tool {in}", L"tool \"${ORMIX_SIGN_IN}\""},
      {ShellSyntax::kPosixShell, L"tool \"{in}\" -out {out}", L"tool \"${ORMIX_SIGN_IN}\" -out \"${ORMIX_SIGN_OUT}\""},
      {ShellSyntax::kPosixShell, L"tool --in={in}x", L"tool --in=\"${ORMIX_SIGN_IN}\"x"},
      {ShellSyntax::kPosixShell, L"tool \"--in={in}\"", L"tool \"--in=${ORMIX_SIGN_IN}\""},
      {ShellSyntax::kPosixShell, L"tool '--in={in}'", L"tool '--in='\"${ORMIX_SIGN_IN}\"''"},
      {ShellSyntax::kPosixShell, L"echo \"$(basename {in}) `cat {in}`\" {in}",
       L"echo \"$(basename \"${ORMIX_SIGN_IN}\") `cat \"${ORMIX_SIGN_IN}\"`\" \"${ORMIX_SIGN_IN}\""},
      {ShellSyntax::kPosixShell, L"echo \"$( (true) ; echo {in})\"",
       L"echo \"$( (true) ; echo \"${ORMIX_SIGN_IN}\")\""},
      {ShellSyntax::kPosixShell, L"echo \\\"{in} \"'\"{in}",
       L"echo \\\"\"${ORMIX_SIGN_IN}\" \"'\"\"${ORMIX_SIGN_IN}\""},
      {ShellSyntax::kPosixShell, L"no placeholder %OS% {inx}", L"no placeholder %OS% {inx}"},
      {ShellSyntax::kCmd, L"signtool sign {in}", L"signtool sign \"%ORMIX_SIGN_IN%\""},
      {ShellSyntax::kCmd, L"signtool sign \"{in}\"", L"signtool sign \"%ORMIX_SIGN_IN%\""},
      {ShellSyntax::kCmd, L"tool \"/in:{in}\" /out:{out}", L"tool \"/in:%ORMIX_SIGN_IN%\" /out:\"%ORMIX_SIGN_OUT%\""},
      {ShellSyntax::kCmd, L"tool 'x {in}' ^\"{in}", L"tool 'x \"%ORMIX_SIGN_IN%\"' ^\"\"%ORMIX_SIGN_IN%\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(pack::utf8(std::wstring(c.command)));
    EXPECT_EQ(pack::expandSignCommand(c.command, c.syntax), c.expanded);
  }
}

TEST(SignCommand, EveryShapeOfASecretKeepsTheCommandLineOut) {
  const wchar_t* secret[] = {
      L"osslsigncode sign -pkcs12 c.pfx -pass hunter2 -in {in}",
      L"signtool sign /f c.pfx /p hunter2 {in}",
      L"SIGN_PASS=hunter2 tool {in}",
      L"tool --pin 1234 {in}",
      L"AzureSignTool sign -kvs s3cret {in}",
      L"tool --token=abc {in}",
      L"tool \"pkcs11:token=x;pin-value=1234\" {in}",
      L"tool -PW x {in}",
      L"tool {in};-pass x",
      L"tool {in}&&--Password=x",
      L"tool /P:x {in}",
      L"tool --api-key k {in}",
      L"tool --client-secret s {in}",
      L"tool -storepass x {in}",
      L"tool -pwd x {in}",
      L"tool \"pkcs11:object=k?pin-value=1\" {in}",
  };
  for (const wchar_t* command : secret) {
    SCOPED_TRACE(pack::utf8(std::wstring(command)));
    EXPECT_TRUE(pack::holdsSecret(command));
    EXPECT_EQ(pack::shownSignCommand(command).find("hunter2"), std::string::npos);
  }
  const wchar_t* plain[] = {
      L"signtool sign /fd sha256 /tr http://ts.example/x?a {in}",
      L"osslsigncode sign -certs c.pem -in {in} -out {out}",
      L"exit 4 # {in}",
      L"tool -n \"My App\" {in}",
  };
  for (const wchar_t* command : plain) {
    SCOPED_TRACE(pack::utf8(std::wstring(command)));
    EXPECT_FALSE(pack::holdsSecret(command));
    EXPECT_EQ(pack::shownSignCommand(command), ": " + pack::utf8(std::wstring(command)));
  }
}

// A spec must name one place wherever the launcher starts, and hold no
// %NAME%, which the launcher would make a folder of.
TEST(SpecPlace, APlaceholderADriveOrAShareBeginsIt) {
  const std::u16string taken[] = {u"{CACHE_DIR}\\MyTool",
                                  u"{cache_dir}",
                                  u"{TEMP}\\x_{PID}",
                                  u"{PROGRAM_BASE}_files",
                                  u"{PROGRAM_DIR}\\data",
                                  u"{HOME}\\.x",
                                  u"{PROGRAM}.d",
                                  u"C:\\x",
                                  u"z:\\",
                                  u"\\\\server\\share\\x",
                                  u"\\\\?\\C:\\x",
                                  u"{TEMP}\\100%"};
  for (const std::u16string& spec : taken) {
    std::string why;
    EXPECT_TRUE(pack::checkSpecPlace(spec, &why)) << pack::utf8(spec) << ": " << why;
  }
  const struct {
    std::u16string spec;
    const char* why;
  } refused[] = {
      {u"%LOCALAPPDATA%\\MyTool", "it holds '%LOCALAPPDATA%', which the launcher does not expand"},
      {u"{CACHE_DIR}\\%USERNAME%", "it holds '%USERNAME%'"},
      {u"C:\\%ProgramFiles(x86)%\\x", "it holds '%ProgramFiles(x86)%'"},
      {u"MyTool", "it does not begin with a folder"},
      {u".\\x", "it does not begin with a folder"},
      {u"{PID}\\x", "it does not begin with a folder"},
      {u"{TIME}", "it does not begin with a folder"},
      {u"C:x", "it does not begin with a folder"},
      {u"\\x", "it does not begin with a folder"},
      {u"\\\\\\x", "it does not begin with a folder"},
  };
  for (const auto& c : refused) {
    std::string why;
    EXPECT_FALSE(pack::checkSpecPlace(c.spec, &why)) << pack::utf8(c.spec);
    EXPECT_EQ(why.rfind(c.why, 0), 0u) << pack::utf8(c.spec) << ": " << why;
  }
}

TEST(AppTree, FilesOfAFolderStayTogether) {
  std::vector<std::u16string> names = {u"b.txt", u"a.txt", u"a\\z.txt", u"a-b\\c", u"a\\b\\c", u"A.txt"};
  std::sort(names.begin(), names.end(), pack::nameOrderLess);
  const std::vector<std::u16string> want = {u"A.txt", u"a\\b\\c", u"a\\z.txt", u"a-b\\c", u"a.txt", u"b.txt"};
  EXPECT_EQ(names, want);
}

TEST(AppTree, FilesOfAKindGoTogetherWhereverTheirFoldersAre) {
  // By extension (none first; case folded), then by the last part, then by
  // the whole name: two copies of one library in different folders side by
  // side, a dot in a folder's name no extension.
  std::vector<std::u16string> names = {u"b\\x.dll", u"a\\y.DLL", u"z.exe",    u"README",    u"c.d\\LICENSE",
                                       u"a\\x.dll", u"B.Dll",    u"b\\a.txt", u"lib\\x.dll"};
  std::sort(names.begin(), names.end(), pack::packOrderLess);
  const std::vector<std::u16string> want = {u"c.d\\LICENSE", u"README",   u"B.Dll", u"a\\x.dll", u"b\\x.dll",
                                            u"lib\\x.dll",   u"a\\y.DLL", u"z.exe", u"b\\a.txt"};
  EXPECT_EQ(names, want);
}

// Every frame in `span`: its decoded size as its header states it, and its window.
std::vector<std::pair<std::uint64_t, std::uint64_t>> framesOf(const std::string& span) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> frames;
  std::size_t at = 0;
  while (at < span.size()) {
    ZSTD_frameHeader h;
    if (ZSTD_getFrameHeader(&h, span.data() + at, span.size() - at) != 0) break;
    frames.push_back({h.frameContentSize, h.windowSize});
    const std::size_t n = format::frameBytesAt(reinterpret_cast<const unsigned char*>(span.data()), span.size(), at);
    if (n == 0) break;
    at += n;
  }
  return frames;
}

TEST(FrameEncoder, FramesOfTheChosenSizeReadAsOneArchive) {
  std::vector<format::Record> records = {
      {u"a.bin", std::string(300000, 'a')}, {u"b\\c.txt", "hello"}, {u"d.bin", std::string(150000, 'd')}};
  const std::string archive = format::buildArchive(records);
  format::CompressOptions o;
  o.level = 3;
  o.frameBytes = 100000;
  std::string frames, error;
  ASSERT_TRUE(format::compressArchive(archive, o, &frames, &error)) << error;
  const auto sizes = framesOf(frames);
  ASSERT_EQ(sizes.size(), (archive.size() + 99999) / 100000);
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    EXPECT_EQ(sizes[i].first, i + 1 < sizes.size() ? 100000u : archive.size() % 100000);
    EXPECT_LE(sizes[i].second, 1u << format::kMaxWindowLog);
  }

  const std::string attached = format::wrapAttachedData(frames, false);
  format::RecordCursor cursor;
  ASSERT_TRUE(
      pack::openRecords(cursor, reinterpret_cast<const unsigned char*>(attached.data()), attached.size(), &error));
  for (const format::Record& r : records) {
    pack::RecordFields got;
    ASSERT_EQ(pack::nextRecord(cursor, &got, &error), pack::kRecordRead) << error;
    EXPECT_EQ(got.name, r.name);
    std::string contents(got.size, '\0');
    ASSERT_TRUE(pack::readContents(cursor, &contents[0], got.size, &error)) << error;
    EXPECT_EQ(contents, r.contents);
  }
  pack::RecordFields end;
  EXPECT_EQ(pack::nextRecord(cursor, &end, &error), pack::kRecordsEnd);
  pack::closeRecords(cursor);
}

TEST(FrameEncoder, TheHighestLevelStaysWithinTheLauncherWindow) {
  // Level 22 asks for the largest window of all. Announced as 1 GiB, the
  // frame must still name a window the launcher accepts; its header is out
  // after the first few blocks, so the rest need not be written.
  std::string data;
  std::uint32_t x = 1;
  for (int i = 0; i < (2 << 20); ++i) {
    x = x * 1103515245u + 12345u;
    // Keeping six bits limits the data to 64 byte values. The multiplier sequence is fixed, so
    // each run compresses the same 2 MiB.
    data.push_back(static_cast<char>((x >> 24) & 0x3F));
  }
  format::CompressOptions o;
  o.level = 22;
  o.windowLog = 0;  // the level's own window
  format::FrameEncoder e;
  std::string out, error;
  ASSERT_TRUE(format::beginFrames(e, o, 1ull << 30, &out, UINT64_MAX, &error)) << error;
  ASSERT_TRUE(format::writeFrames(e, data.data(), data.size(), &error)) << error;
  // The frame was announced as 1 GiB and got 2 MiB, so it is released without finishFrames; the
  // header is all that this test reads.
  format::releaseFrames(e);
  ZSTD_frameHeader h;
  ASSERT_EQ(ZSTD_getFrameHeader(&h, out.data(), out.size()), 0u) << out.size();
  EXPECT_EQ(h.frameContentSize, 1ull << 30);
  EXPECT_LE(h.windowSize, 1u << format::kMaxWindowLog);
}

TEST(FrameEncoder, OutgrowingTheLimitStopsWithTooLarge) {
  std::string noise;
  std::uint32_t x = 7;
  for (int i = 0; i < 400000; ++i) {
    // Xorshift noise hardly compresses, so 400000 bytes must outgrow a limit of 100000. The start
    // value must not be zero, because zero would stay zero.
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    noise.push_back(static_cast<char>(x));
  }
  format::CompressOptions o;
  o.level = 1;
  format::FrameEncoder e;
  // The output already holds three bytes, as when frames are appended to earlier data. The size
  // check below counts them too.
  std::string out = "VOQ", error;
  ASSERT_TRUE(format::beginFrames(e, o, noise.size(), &out, 100000, &error)) << error;
  // The limit may be hit while writing or when the encoder flushes what it still holds, so a
  // failure of either call is accepted.
  EXPECT_FALSE(format::writeFrames(e, noise.data(), noise.size(), &error) && format::finishFrames(e, &error));
  EXPECT_TRUE(e.tooLarge) << error;
  EXPECT_LE(out.size(), 100000u);
  format::releaseFrames(e);
}

// The record writer pulls every record twice (checksum, then contents):
// a source whose record is unreadable, or whose contents don't match the
// size it announced in either pass (a file that changed while it was
// packed), stops the writing with the record at fault named.
TEST(ArchiveWriter, ASourceThatFailsOrChangesStopsNamingTheRecord) {
  struct Case {
    const char* what;
    std::uint64_t announced;
    std::vector<std::string> firstPass, secondPass;  // the pieces of record 1 in each pass
    bool readable;
    format::Code want;
  };
  const std::vector<Case> cases = {
      {"as announced", 6, {"abc", "def"}, {"abc", "def"}, true, format::kOk},
      {"shorter", 6, {"abc"}, {"abc"}, true, format::kSourceChanged},
      {"longer", 3, {"abc", "d"}, {"abc", "d"}, true, format::kSourceChanged},
      {"grown after its checksum", 3, {"abc"}, {"abc", "d"}, true, format::kSourceChanged},
      {"shrunk after its checksum", 3, {"abc"}, {"ab"}, true, format::kSourceChanged},
      {"unreadable", 3, {}, {}, false, format::kSourceUnreadable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    format::RecordSource source;
    source.records = {{u"a.txt", 5}, {u"b.bin", c.announced}};
    int reads = 0;
    source.readPiece = [&](std::size_t index, const format::PieceTake& take, std::string* error) {
      if (index == 0) {
        take(reinterpret_cast<const unsigned char*>("hello"), 5);
        return true;
      }
      if (!c.readable) {
        *error = "no such file";
        return false;
      }
      for (const std::string& piece : ++reads == 1 ? c.firstPass : c.secondPass) {
        if (!take(reinterpret_cast<const unsigned char*>(piece.data()), piece.size())) break;
      }
      return true;
    };
    // One group, a group each (compressed at once with threads), solid.
    for (const std::uint64_t groupBytes : {format::kDefaultGroupBytes, std::uint64_t{4}, std::uint64_t{0}}) {
      reads = 0;
      format::CompressOptions o;
      o.level = 1;
      o.groupBytes = groupBytes;
      o.threads = groupBytes == 4 ? 2 : 0;
      std::string attached, error;
      std::size_t failed = 99;
      EXPECT_EQ(format::writeAttachedData(source, o, UINT64_MAX, &attached, &error, &failed), c.want) << error;
      if (c.want == format::kOk) continue;
      EXPECT_EQ(failed, 1u);
      EXPECT_NE(error.find(c.readable ? "'b.bin' changed" : "no such file"), std::string::npos) << error;
    }
  }
}

// Groups compressed at once, several threads to a group or one, give the
// bytes of one group after the other, and the same outcome when records
// fail: the first group in archive order that fails is the one reported,
// whichever thread got there first.
TEST(ArchiveWriter, GroupsCompressedAtOnceGiveTheBytesAndTheFailureOfOneAfterTheOther) {
  std::vector<std::string> contents;
  std::uint32_t x = 11;
  for (int i = 0; i < 12; ++i) {
    std::string c;
    for (int k = 0; k < 20000 + 3000 * i; ++k) {
      x = x * 1103515245u + 12345u;
      c.push_back(static_cast<char>('a' + (x >> 28)));
    }
    contents.push_back(c);
  }
  struct Case {
    const char* what;
    std::vector<std::size_t> unreadable;  // records whose file can't be read
    format::Code want;
    std::size_t failed;
  };
  const std::vector<Case> cases = {
      {"every record readable", {}, format::kOk, 0},
      {"one record unreadable", {7}, format::kSourceUnreadable, 7},
      {"an early and a late one", {9, 2}, format::kSourceUnreadable, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    format::RecordSource source;
    for (std::size_t i = 0; i < contents.size(); ++i) {
      source.records.push_back({u"f" + format::utf16FromUtf8(std::to_string(i)) + u".bin", contents[i].size()});
    }
    source.readPiece = [&](std::size_t index, const format::PieceTake& take, std::string* error) {
      if (std::find(c.unreadable.begin(), c.unreadable.end(), index) != c.unreadable.end()) {
        *error = "record " + std::to_string(index) + " unreadable";
        return false;
      }
      for (std::size_t at = 0; at < contents[index].size(); at += 7000) {
        const std::size_t n = std::min<std::size_t>(7000, contents[index].size() - at);
        if (!take(reinterpret_cast<const unsigned char*>(contents[index].data() + at), n)) break;
      }
      return true;
    };
    std::string first;
    for (const int threads : {1, 3, 8, 16}) {
      SCOPED_TRACE(threads);
      format::CompressOptions o;
      o.level = 3;
      o.groupBytes = 50000;  // one or two records a group: 11 groups
      o.threads = threads;
      std::string attached, error;
      std::size_t failed = 99;
      EXPECT_EQ(format::writeAttachedData(source, o, UINT64_MAX, &attached, &error, &failed), c.want) << error;
      if (c.want != format::kOk) {
        EXPECT_EQ(failed, c.failed);
        EXPECT_EQ(error, "record " + std::to_string(c.failed) + " unreadable");
        continue;
      }
      if (threads == 1) {
        first = attached;
        EXPECT_EQ(format::groupsAtOnce(o), 1u);
      } else {
        EXPECT_EQ(format::groupsAtOnce(o), static_cast<std::size_t>(std::min(threads, format::kMaxGroupsAtOnce)));
        EXPECT_TRUE(attached == first) << attached.size() << " against " << first.size();
      }
    }
    if (c.want == format::kOk) {  // a table and a data frame a group, more groups than threads at once
      const std::size_t framesBytes = first.size() - format::kHeaderBytes - format::kTrailerBytes;
      EXPECT_GT(framesOf(first.substr(format::kHeaderBytes, framesBytes)).size(), 2u * format::kMaxGroupsAtOnce);
    }
  }
}

}  // namespace
