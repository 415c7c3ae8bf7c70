// The extraction directory's index and what the packer records for it: the
// digest behind the identities agrees with the standard's vectors; an index
// reads back as written; no cut and no changed bit of one reads as sound;
// an index that is sealed but malformed (a name that would leave the
// extraction directory, bounds passed, flags unknown) is refused for its
// fault; the names an index takes are refused in either case; and the
// settings carry the reuse check and the identities.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bytes/little_endian.h"
#include "format/dir_index.h"
#include "format/launcher_identity.h"
#include "format/launcher_settings.h"
#include "format/sha256.h"

namespace {

// Each byte gives two lowercase digits, high half first, so 0xe3 becomes "e3". The loop takes
// bytes as unsigned char, which keeps both table indexes within 0 to 15.
std::string hex(const format::Sha256Digest& d) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : d) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

// The pointer borrows the string's own buffer, so the string has to outlive its use and stay
// unchanged in length meanwhile.
const unsigned char* bytes(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

format::IndexHeader header(bool complete) {
  format::IndexHeader h;
  h.complete = complete;
  // One identity counts up from 1 and the other down from 0xf0, so a reader that swapped them or
  // started a byte off would fail the comparison.
  for (std::size_t i = 0; i < format::kIdentityBytes; ++i) {
    h.application[i] = static_cast<unsigned char>(i + 1);
    h.archive[i] = static_cast<unsigned char>(0xf0 - i);
  }
  const std::u16string version = u"1a2b3c4d5e6f";
  for (std::size_t i = 0; i < version.size(); ++i) h.version[i] = version[i];
  // The length travels in its own field. These 12 units also fix where the count lies in the
  // encoded index, which the malformed cases below rely on.
  h.versionUnits = version.size();
  return h;
}

format::IndexRecord record(const std::u16string& name, std::uint64_t size, std::uint32_t checksum, std::uint64_t seed) {
  format::IndexRecord r;
  r.name = name;
  r.entry.size = size;
  r.entry.storedChecksum = checksum;
  // Three different multiples make the parts of a stamp distinguishable, so swapped parts show up.
  // A seed of 0 gives a stamp whose parts are all zero.
  r.entry.stamp = {seed * 3, seed * 5, seed * 7};
  return r;
}

// The entries cover a size that needs more than 32 bits, an empty file, a name with accented
// letters and a surrogate pair, and an all-zero stamp. The order matters: reading back compares
// entry by entry.
const std::vector<format::IndexRecord> kRecords = {
    record(u"app.exe", 123456789012ull, 0x89abcdef, 1),
    record(u"d\\empty.txt", 0, 1, 2),
    record(u"d\\\u00e9t\u00e9\\\U0001F600.bin", 4, 0x12345678, 3),
    record(u"no-stamp.dat", 9, 0x9, 0),
};

// Callers that care only about the result code leave out the view, and a local one takes what the
// reader fills in.
format::Code read(const std::string& index, format::IndexView* out = nullptr) {
  format::IndexView ignored;
  return format::readIndex(bytes(index), index.size(), out != nullptr ? out : &ignored);
}

// The checksum made anew over a changed index, as a writer that means it would.
std::string resealed(std::string index) {
  // The length given leaves out the trailing checksum bytes, so the seal covers what stands before
  // them. The index must be at least that long, or the subtraction would wrap.
  format::sealIndex(reinterpret_cast<unsigned char*>(&index[0]), index.size() - format::kIndexChecksumBytes);
  return index;
}

// Overwrites width bytes in place and never grows the string, so at + width must lie within it.
void putLe(std::string& s, std::size_t at, std::uint64_t value, int width) {
  le::writeN(reinterpret_cast<unsigned char*>(&s[at]), value, static_cast<std::size_t>(width));
}

}  // namespace

TEST(Sha256, AgreesWithTheStandardsVectorsWholeOrInPieces) {
  EXPECT_EQ(hex(format::sha256Of("", 0)), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(hex(format::sha256Of("abc", 3)), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  const std::string two =
      "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";  // 56 bytes: two blocks of padding
  EXPECT_EQ(hex(format::sha256Of(two.data(), two.size())),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  const std::string million(1000000, 'a');
  const std::string want = "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0";
  EXPECT_EQ(hex(format::sha256Of(million.data(), million.size())), want);
  // SHA-256 works on 64-byte blocks, so pieces of 63, 64 and 65 bytes end just before, on and just
  // after a block's edge, and 4097 is 64 blocks and one byte more.
  for (const std::size_t piece :
       {std::size_t{1}, std::size_t{63}, std::size_t{64}, std::size_t{65}, std::size_t{4097}}) {
    format::Sha256 hash;
    for (std::size_t at = 0; at < million.size(); at += piece) {
      // The last piece may be short: with pieces of 63, 15873 of them cover 999999 bytes and one
      // byte is left.
      hash.update(million.data() + at, std::min(piece, million.size() - at));
    }
    EXPECT_EQ(hex(hash.finish()), want) << piece;
  }
}

TEST(LauncherIdentity, TheApplicationIsItsSpecInEitherCaseAndTheVersionTheArchivesDigest) {
  const format::Identity a = format::applicationIdentity(u"{CACHE_DIR}\\MyApp\\{VERSION}");
  EXPECT_EQ(format::applicationIdentity(u"{cache_dir}\\myapp\\{version}"), a);
  EXPECT_NE(format::applicationIdentity(u"{CACHE_DIR}\\MyApp2\\{VERSION}"), a);
  // Case is folded for the ASCII letters above, but a capital and a small a-umlaut stay different,
  // so these two specs name different applications.
  EXPECT_NE(format::applicationIdentity(u"{CACHE_DIR}\\MY\u00c4PP"),
            format::applicationIdentity(u"{CACHE_DIR}\\my\u00e4pp"));
  const format::Identity one = format::archiveIdentity("VOQ one", 7);
  EXPECT_NE(format::archiveIdentity("VOQ onf", 7), one);
  EXPECT_EQ(format::archiveIdentity("VOQ one", 7), one);
  const std::string text = format::identityText(one);
  // Two characters per identity byte. This asserts rather than expects because the next line takes
  // the first 12 characters, which must exist.
  ASSERT_EQ(text.size(), 2 * format::kIdentityBytes);
  EXPECT_EQ(format::versionIdentifier(one), std::u16string(text.begin(), text.begin() + 12));
}

TEST(DirIndex, ReadsBackWhatWasWritten) {
  for (const bool complete : {false, true}) {
    const std::string index = format::encodeIndex(header(complete), kRecords);
    format::IndexView view;
    ASSERT_EQ(read(index, &view), format::kOk);
    EXPECT_EQ(view.header.complete, complete);
    EXPECT_EQ(view.header.application, header(true).application);
    EXPECT_EQ(view.header.archive, header(true).archive);
    EXPECT_EQ(std::u16string(view.header.version, view.header.versionUnits), u"1a2b3c4d5e6f");
    ASSERT_EQ(view.header.count, kRecords.size());
    // readIndexEntry moves this offset on past each entry it reads, so the entries have to be read
    // in order, starting from 0.
    std::uint64_t offset = 0;
    for (const format::IndexRecord& r : kRecords) {
      char16_t name[format::kNameUnits];
      format::IndexEntry entry;
      ASSERT_TRUE(format::readIndexEntry(view, &offset, name, &entry));
      EXPECT_EQ(std::u16string(name, entry.nameUnits), r.name);
      // The name comes back with a terminator that nameUnits doesn't count.
      EXPECT_EQ(name[entry.nameUnits], 0);
      EXPECT_EQ(entry.size, r.entry.size);
      EXPECT_EQ(entry.storedChecksum, r.entry.storedChecksum);
      EXPECT_EQ(entry.stamp, r.entry.stamp);
      EXPECT_EQ(entry.stamp.known(), r.entry.stamp.known());
    }
    char16_t name[format::kNameUnits];
    format::IndexEntry entry;
    // The offset now stands after the last entry, so the same call must report that nothing is
    // left.
    EXPECT_FALSE(format::readIndexEntry(view, &offset, name, &entry));  // past the last
  }
  // A complete index marked incomplete is, to the byte, the incomplete
  // index of the same entries.
  std::string marked = format::encodeIndex(header(true), kRecords);
  // The comparison below takes in the trailing checksum too, so marking has to renew it as well as
  // change the flag.
  format::markIndexIncomplete(reinterpret_cast<unsigned char*>(&marked[0]), marked.size());
  EXPECT_EQ(marked, format::encodeIndex(header(false), kRecords));
  const std::string empty = format::encodeIndex(header(true), {});
  format::IndexView view;
  ASSERT_EQ(read(empty, &view), format::kOk);
  EXPECT_EQ(view.header.count, 0u);
  // The 24 is the version identifier: 12 units of two bytes each. With no entries, only the fixed
  // part and the checksum stand beside it.
  EXPECT_EQ(empty.size(), format::kIndexFixedBytes + 24 + format::kIndexChecksumBytes);
}

TEST(DirIndex, NoCutAndNoChangedBitReadsAsSound) {
  const std::string index = format::encodeIndex(header(true), kRecords);
  // Stops one short of the full size, so each proper prefix is tried, the empty one included.
  for (std::size_t n = 0; n < index.size(); ++n) {
    EXPECT_NE(read(index.substr(0, n)), format::kOk) << "cut to " << n;
  }
  EXPECT_NE(read(index + std::string(1, '\0')), format::kOk);
  for (std::size_t at = 0; at < index.size(); ++at) {
    for (int bit = 0; bit < 8; ++bit) {
      std::string changed = index;
      // Starts from a fresh copy each time, so exactly one bit differs. The checksum's own bytes
      // are flipped in their turn as well.
      changed[at] = static_cast<char>(changed[at] ^ (1 << bit));
      EXPECT_NE(read(changed), format::kOk) << "byte " << at << " bit " << bit;
    }
  }
  // With no bytes, the answer must come before either the data or the view is touched, since both
  // are null here.
  EXPECT_EQ(format::readIndex(nullptr, 0, nullptr), format::kIndexNotIndex);
}

TEST(DirIndex, ASealedIndexThatIsMalformedIsRefusedForItsFault) {
  const std::string good = format::encodeIndex(header(true), kRecords);
  // The count follows the version's units, so its place is 42 + 24 = 66 only while header() writes
  // a version of 12 units.
  constexpr std::size_t kFlagsAt = 6, kVersionUnitsAt = 40, kCountAt = 42 + 2 * 12;
  // Changes one field of a good index and seals it again, so the checksum holds and the refusal
  // has to come from the field itself.
  auto with = [&](std::size_t at, std::uint64_t value, int width) {
    std::string s = good;
    putLe(s, at, value, width);
    return resealed(s);
  };
  // Puts the name on the second record, so good entries stand on both sides of it. encodeIndex
  // writes the name as given; refusing it is left to the reader.
  auto named = [&](const std::u16string& name) {
    std::vector<format::IndexRecord> records = kRecords;
    records[1].name = name;
    return format::encodeIndex(header(true), records);
  };
  std::string tooLarge = good;
  // The added zero bytes are not sealed, yet the case expects kIndexTooLarge, so the size has to
  // be judged before the checksum.
  tooLarge.resize(format::kMaxIndexBytes + 1);
  // The count cases work from four entries: a count of 5 asks for an entry that isn't there, and a
  // count of 3 leaves the last one unread before the checksum.
  const struct {
    const char* what;
    std::string index;
    format::Code want;
  } cases[] = {
      {"another magic", with(0, 0x5849524f ^ 0x20, 4), format::kIndexNotIndex},
      {"another version", with(4, 2, 2), format::kIndexBadVersion},
      {"a flag this reader doesn't know", with(kFlagsAt, 3, 2), format::kIndexBadVersion},
      {"a version identifier past its bound", with(kVersionUnitsAt, format::kMaxVersionUnits + 1, 2),
       format::kIndexBadLayout},
      {"a count past the bound", with(kCountAt, format::kMaxIndexRecords + 1, 4), format::kIndexBadLayout},
      {"a count of one more than the entries", with(kCountAt, kRecords.size() + 1, 4), format::kIndexBadLayout},
      {"a count of one less: bytes left over", with(kCountAt, kRecords.size() - 1, 4), format::kIndexBadLayout},
      {"an empty name", named(u""), format::kIndexBadLayout},
      {"a name with '..'", named(u"d\\..\\..\\x"), format::kIndexBadLayout},
      {"a name that is '...'", named(u"..."), format::kIndexBadLayout},
      {"a name with '.'", named(u"d\\.\\x"), format::kIndexBadLayout},
      {"an absolute name", named(u"\\Windows\\x"), format::kIndexBadLayout},
      {"a name with a drive", named(u"C:x"), format::kIndexBadLayout},
      {"a name with an empty part", named(u"d\\\\x"), format::kIndexBadLayout},
      {"a name ending in a backslash", named(u"d\\"), format::kIndexBadLayout},
      {"a name with a slash", named(u"d/x"), format::kIndexBadLayout},
      {"a name with a control character", named(u"d\\x\ty"), format::kIndexBadLayout},
      {"a name of 1024 units", named(std::u16string(1024, u'n')), format::kIndexBadLayout},
      {"more bytes than any index this launcher writes", tooLarge, format::kIndexTooLarge},
  };
  for (const auto& c : cases) EXPECT_EQ(read(c.index), c.want) << c.what;
  // The longest name accepted, one unit below the 1024 refused above.
  EXPECT_EQ(read(named(std::u16string(1023, u'n'))), format::kOk);
  EXPECT_EQ(read(named(u"d\\..x\\.y\\z..")), format::kOk);  // dots within parts are names
}

TEST(DirIndex, TheNamesTheIndexTakesAreTakenInEitherCaseAtTheTopOnly) {
  // The match is on how the name begins: ".ormix-indexes.txt" is taken although it is another
  // file, while ".ormix-inde" is one unit short and "d\.ormix-index" begins with a directory.
  const struct {
    std::u16string name;
    bool taken;
  } cases[] = {
      {u".ormix-index", true},        {u".ORMIX-Index", true},       {u".ormix-index.new", true},
      {u".ormix-index\\x.txt", true}, {u".ormix-indexes.txt", true}, {u".ormix-inde", false},
      {u"d\\.ormix-index", false},    {u"ormix-index", false},       {u"x.ormix-index", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format::nameTakenByIndex(c.name.data(), c.name.size()), c.taken) << format::utf8FromUtf16(c.name);
  }
  // The table spells its names out; these two checks tie the rule to the constants themselves. The
  // length is counted up to the terminator because the function takes it separately.
  EXPECT_TRUE(format::nameTakenByIndex(format::kIndexName, std::char_traits<char16_t>::length(format::kIndexName)));
  EXPECT_TRUE(format::nameTakenByIndex(format::kIndexTemporaryName,
                                       std::char_traits<char16_t>::length(format::kIndexTemporaryName)));
}

TEST(DirIndex, TheSettingsCarryTheReuseCheckAndBothIdentitiesOrNeither) {
  format::LauncherSettings s;
  s.reuseCheck = format::ReuseCheck::kStamp;
  s.identified = true;
  s.application = format::applicationIdentity(u"{CACHE_DIR}\\A");
  s.archive = format::archiveIdentity("VOQ", 3);
  const std::string encoded = format::encodeSettings(s);
  format::LauncherSettings back;
  ASSERT_TRUE(format::decodeSettings(bytes(encoded), encoded.size(), &back));
  EXPECT_EQ(back.reuseCheck, format::ReuseCheck::kStamp);
  EXPECT_TRUE(back.identified);
  EXPECT_EQ(back.application, s.application);
  EXPECT_EQ(back.archive, s.archive);
  EXPECT_FALSE(back.versionPlaced);
  // A version's place reads back beside the identities.
  format::LauncherSettings placed = s;
  placed.versionPlaced = true;
  placed.versionTailUnits = 4;
  const std::string withPlace = format::encodeSettings(placed);
  ASSERT_TRUE(format::decodeSettings(bytes(withPlace), withPlace.size(), &back));
  EXPECT_TRUE(back.versionPlaced);
  EXPECT_EQ(back.versionTailUnits, 4u);
  // The default check needs no entry; identities stand as a pair.
  format::LauncherSettings content = s;
  content.reuseCheck = format::ReuseCheck::kContent;
  // The three bytes saved are the entry's tag, its length and its one-byte value, laid out as in
  // the "\x05\x01\x02" case below.
  EXPECT_EQ(format::encodeSettings(content).size(), encoded.size() - 3);
  const std::string header = "OXS\x01";
  // Tag 6, then a length of 0x10, which is 16, then the bytes. The explicit string lengths matter
  // in the cases below, where a literal holding \x00 would otherwise end early.
  const std::string application = std::string("\x06\x10", 2) + std::string(16, 'a');
  const std::string archive = std::string("\x07\x10", 2) + std::string(16, 'b');
  // A lone identity, or a place without identities, still decodes but counts for nothing; a wrong
  // length or an unknown check value fails the whole decoding.
  const struct {
    const char* what;
    std::string bytes;
    bool ok;
    bool identified;
    bool placed = false;
  } cases[] = {
      {"both", header + application + archive, true, true},
      {"the application's alone", header + application, true, false},
      {"the archive's alone", header + archive, true, false},
      {"an identity of 15 bytes", header + std::string("\x06\x0f", 2) + std::string(15, 'a') + archive, false, false},
      {"a reuse check of 2", header + std::string("\x05\x01\x02", 3), false, false},
      {"a place with both", header + application + archive + std::string("\x08\x02\x00\x00", 4), true, true, true},
      {"a place without identities", header + std::string("\x08\x02\x00\x00", 4), true, false, false},
      {"a place of 1 byte", header + application + archive + std::string("\x08\x01\x00", 3), false, false},
  };
  for (const auto& c : cases) {
    // New settings for each case, so nothing decoded earlier can pass for this one's result.
    format::LauncherSettings read;
    EXPECT_EQ(format::decodeSettings(bytes(c.bytes), c.bytes.size(), &read), c.ok) << c.what;
    EXPECT_EQ(read.identified, c.identified) << c.what;
    EXPECT_EQ(read.versionPlaced, c.placed) << c.what;
    EXPECT_EQ(read.reuseCheck, format::ReuseCheck::kContent) << c.what;
    if (!c.identified) {
      // Holds for refused input too: in the case of a 1-byte place, two good identities come
      // before the fault, and still none may be left behind.
      EXPECT_EQ(read.application, format::Identity{}) << c.what;
    }
  }
}
