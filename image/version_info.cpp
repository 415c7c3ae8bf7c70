// Version information read and written (see version_info.h). The tree is
// made of blocks: a 16-bit length (the block with its children), a 16-bit
// value length (in UTF-16 units for texts, bytes otherwise), a 16-bit type
// (1 text, 0 binary), a NUL-terminated UTF-16 key, the value and the
// children, each of the last two starting on a 4-byte boundary counted from
// the resource's start.
#include "image/version_info.h"

#include "image/byte_fields.h"

namespace image {

namespace {
constexpr const char16_t* kRootKey = u"VS_VERSION_INFO";
constexpr const char16_t* kStringFileInfo = u"StringFileInfo";
constexpr const char16_t* kVarFileInfo = u"VarFileInfo";
constexpr const char16_t* kTranslation = u"Translation";
// Language 0 (neutral) in code page 1200 (UTF-16): the table's key names
// both as eight hex digits, the translation entry as two 16-bit words.
constexpr const char16_t* kNeutralTableKey = u"000004B0";
constexpr std::uint16_t kNeutralLanguage = 0;
constexpr std::uint16_t kUnicodeCodePage = 1200;

constexpr std::uint32_t kFixedSignature = 0xFEEF04BD;
constexpr std::uint32_t kFixedStructVersion = 0x00010000;
// Thirteen 32-bit fields, the same thirteen that encodeVersionInfo writes.
constexpr std::size_t kFixedInfoBytes = 52;
constexpr std::size_t kBlockHeaderBytes = 6;
constexpr std::size_t kBlockAlignment = 4;
constexpr std::uint16_t kTypeBinary = 0;
constexpr std::uint16_t kTypeText = 1;
constexpr std::uint32_t kMaxPart = 0xFFFF;

// ---- reading -------------------------------------------------------------

struct Block {
  std::size_t end = 0;  // one past its last byte
  std::u16string key;
  std::size_t valueStart = 0;
  std::size_t valueEnd = 0;
  std::size_t childrenStart = 0;
};

// The block at `offset`, which must end by `limit`.
bool readBlock(const unsigned char* bytes, std::size_t offset, std::size_t limit, Block* block, Outcome* outcome) {
  if (!fits(limit, offset, kBlockHeaderBytes)) {
    return refuse(outcome, kVersionBlockCut);
  }
  const std::size_t length = le::read16(bytes + offset);
  const std::size_t valueLength = le::read16(bytes + offset + 2);
  const std::uint16_t type = le::read16(bytes + offset + 4);
  if (length < kBlockHeaderBytes || !fits(limit, offset, length)) {
    return refuse(outcome, kVersionBlockMisfits);
  }
  block->end = offset + length;
  block->key.clear();
  std::size_t at = offset + kBlockHeaderBytes;
  for (;;) {
    if (!fits(block->end, at, 2)) {
      return refuse(outcome, kVersionKeyUnended);
    }
    const char16_t unit = le::read16(bytes + at);
    at += 2;
    if (unit == 0) break;
    block->key.push_back(unit);
  }
  block->valueStart = alignUp(at, kBlockAlignment);
  if (block->valueStart > block->end) block->valueStart = block->end;
  // Texts count their value in units; some tools wrote bytes instead, so a
  // text's value is cut at the block's end rather than refused.
  const std::size_t valueBytes = type == kTypeText ? valueLength * 2 : valueLength;
  if (valueBytes > block->end - block->valueStart) {
    if (type != kTypeText) {
      return refuse(outcome, kVersionValuePastEnd);
    }
    block->valueEnd = block->end;
  } else {
    block->valueEnd = block->valueStart + valueBytes;
  }
  block->childrenStart = alignUp(block->valueEnd, kBlockAlignment);
  if (block->childrenStart > block->end) block->childrenStart = block->end;
  return true;
}

// Calls `each` for every child of `parent`; false at the first malformed one.
template <typename Each>
bool forChildren(const unsigned char* bytes, const Block& parent, Outcome* outcome, Each each) {
  std::size_t at = parent.childrenStart;
  while (at + kBlockHeaderBytes <= parent.end) {
    Block child;
    if (!readBlock(bytes, at, parent.end, &child, outcome) || !each(child)) return false;
    at = alignUp(child.end, kBlockAlignment);
  }
  return true;
}

std::u16string textOf(const unsigned char* bytes, std::size_t start, std::size_t end) {
  std::u16string text;
  for (std::size_t at = start; at + 2 <= end; at += 2) {
    const char16_t unit = le::read16(bytes + at);
    if (unit == 0) break;
    text.push_back(unit);
  }
  return text;
}

void readFixed(const unsigned char* p, VersionInfo* info) {
  auto number = [](std::uint32_t high, std::uint32_t low) {
    VersionNumber n;
    n.part[0] = static_cast<std::uint16_t>(high >> 16);
    n.part[1] = static_cast<std::uint16_t>(high);
    n.part[2] = static_cast<std::uint16_t>(low >> 16);
    n.part[3] = static_cast<std::uint16_t>(low);
    return n;
  };
  info->fileVersion = number(le::read32(p + 8), le::read32(p + 12));
  info->productVersion = number(le::read32(p + 16), le::read32(p + 20));
  info->fileFlagsMask = le::read32(p + 24);
  info->fileFlags = le::read32(p + 28);
  info->fileOs = le::read32(p + 32);
  info->fileType = le::read32(p + 36);
  info->fileSubtype = le::read32(p + 40);
  info->fileDateHigh = le::read32(p + 44);
  info->fileDateLow = le::read32(p + 48);
}

// ---- writing -------------------------------------------------------------

void put16(std::string* out, std::uint16_t v) { le::append16(*out, v); }

void put32(std::string* out, std::uint32_t v) { le::append32(*out, v); }

// The terminator is written for an empty text too, so value lengths have to count it.
void putText(std::string* out, const std::u16string& text) {
  for (char16_t unit : text) put16(out, unit);
  put16(out, 0);
}

// Alignment counts from the start of `out`, which must therefore hold the resource from its first
// byte, as readBlock expects.
void pad(std::string* out) {
  while (out->size() % kBlockAlignment != 0) out->push_back('\0');
}

// Starts a block (its length patched by endBlock) up to where its value goes.
std::size_t beginBlock(std::string* out, const std::u16string& key, std::uint16_t valueLength, std::uint16_t type) {
  // Padding comes before the start is noted, so the gap between siblings counts towards the
  // parent's length but not towards either sibling's.
  pad(out);
  const std::size_t start = out->size();
  put16(out, 0);
  put16(out, valueLength);
  put16(out, type);
  putText(out, key);
  pad(out);
  // An offset and not a pointer, since the string may move in memory as it grows.
  return start;
}

// Lengths past 16 bits are caught once, on the whole resource.
void endBlock(std::string* out, std::size_t start) {
  const std::size_t length = out->size() - start;
  le::write16(reinterpret_cast<unsigned char*>(&(*out)[start]), static_cast<std::uint16_t>(length));
}

std::uint32_t high(const VersionNumber& n) { return (std::uint32_t{n.part[0]} << 16) | n.part[1]; }
std::uint32_t low(const VersionNumber& n) { return (std::uint32_t{n.part[2]} << 16) | n.part[3]; }

// Reads up to four dot-separated parts from the start of `text`; `used` is
// how many units they took.
bool readParts(const std::u16string& text, VersionNumber* number, std::size_t* used) {
  VersionNumber n;
  std::size_t at = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      // A dot is taken only when a digit follows it. "2.1.beta" therefore stops after "2.1" with 3
      // units used, and "1." uses 1 of its 2 units.
      if (at + 1 >= text.size() || text[at] != u'.' || text[at + 1] < u'0' || text[at + 1] > u'9') break;
      ++at;
    }
    // Only the first part can fail here, as the test above has already seen a digit for the later
    // ones.
    if (at >= text.size() || text[at] < u'0' || text[at] > u'9') return false;
    std::uint32_t value = 0;
    while (at < text.size() && text[at] >= u'0' && text[at] <= u'9') {
      value = value * 10 + static_cast<std::uint32_t>(text[at] - u'0');
      // Checked after each digit, so `value` never exceeds 655,359 and cannot overflow however
      // long the run of digits is.
      if (value > kMaxPart) return false;
      ++at;
    }
    n.part[part] = static_cast<std::uint16_t>(value);
  }
  *number = n;
  *used = at;
  return true;
}
}  // namespace

// Names are compared exactly, case included. The pointer is good until `info.strings` changes.
const std::u16string* versionString(const VersionInfo& info, const std::u16string& name) {
  for (const auto& s : info.strings) {
    if (s.first == name) return &s.second;
  }
  return nullptr;
}

// When a decoded table repeats a name, the first occurrence fixes the place and the last one the
// text.
void setVersionString(VersionInfo* info, const std::u16string& name, const std::u16string& value) {
  for (auto& s : info->strings) {
    if (s.first == name) {
      s.second = value;
      return;
    }
  }
  info->strings.emplace_back(name, value);
}

// Text left over makes this false, so "1.2.3.4.5", with 7 of 9 units used, is refused. `number`
// has been written by then, so callers must go by the result.
bool parseVersionNumber(const std::u16string& text, VersionNumber* number) {
  std::size_t used = 0;
  return readParts(text, number, &used) && used == text.size();
}

bool leadingVersionNumber(const std::u16string& text, VersionNumber* number) {
  std::size_t used = 0;
  return readParts(text, number, &used);
}

std::string versionNumberText(const VersionNumber& n) {
  return std::to_string(n.part[0]) + "." + std::to_string(n.part[1]) + "." + std::to_string(n.part[2]) + "." +
         std::to_string(n.part[3]);
}

bool decodeVersionInfo(const unsigned char* bytes, std::size_t size, VersionInfo* info, Outcome* outcome) {
  *info = VersionInfo();
  Block root;
  if (!readBlock(bytes, 0, size, &root, outcome)) return false;
  if (root.key != kRootKey) {
    return refuse(outcome, kVersionRootMissing);
  }
  if (root.valueEnd - root.valueStart >= kFixedInfoBytes) {
    if (le::read32(bytes + root.valueStart) != kFixedSignature) {
      return refuse(outcome, kFixedInfoUnsigned);
    }
    readFixed(bytes + root.valueStart, info);
  }
  bool tableRead = false;
  return forChildren(bytes, root, outcome, [&](const Block& child) {
    if (child.key != kStringFileInfo || tableRead) return true;
    return forChildren(bytes, child, outcome, [&](const Block& table) {
      if (tableRead) return true;
      tableRead = true;
      return forChildren(bytes, table, outcome, [&](const Block& text) {
        setVersionString(info, text.key, textOf(bytes, text.valueStart, text.valueEnd));
        return true;
      });
    });
  });
}

bool encodeVersionInfo(const VersionInfo& info, std::string* bytes, Outcome* outcome) {
  std::string out;
  const std::size_t root = beginBlock(&out, kRootKey, kFixedInfoBytes, kTypeBinary);
  for (std::uint32_t v : {kFixedSignature, kFixedStructVersion, high(info.fileVersion), low(info.fileVersion),
                          high(info.productVersion), low(info.productVersion), info.fileFlagsMask, info.fileFlags,
                          info.fileOs, info.fileType, info.fileSubtype, info.fileDateHigh, info.fileDateLow}) {
    put32(&out, v);
  }

  const std::size_t stringInfo = beginBlock(&out, kStringFileInfo, 0, kTypeText);
  const std::size_t table = beginBlock(&out, kNeutralTableKey, 0, kTypeText);
  for (const auto& s : info.strings) {
    if (s.second.size() + 1 > kMaxVersionInfoBytes) {
      return refuse(outcome, kVersionTooLarge);
    }
    const std::size_t text = beginBlock(&out, s.first, static_cast<std::uint16_t>(s.second.size() + 1), kTypeText);
    putText(&out, s.second);
    endBlock(&out, text);
  }
  endBlock(&out, table);
  endBlock(&out, stringInfo);

  const std::size_t varInfo = beginBlock(&out, kVarFileInfo, 0, kTypeText);
  const std::size_t translation = beginBlock(&out, kTranslation, 4, kTypeBinary);
  put16(&out, kNeutralLanguage);
  put16(&out, kUnicodeCodePage);
  endBlock(&out, translation);
  endBlock(&out, varInfo);
  endBlock(&out, root);

  if (out.size() > kMaxVersionInfoBytes) {
    return refuse(outcome, kVersionTooLarge);
  }
  *bytes = std::move(out);
  return true;
}

}  // namespace image
