// The application's name and icon (see app_identity.h).
#include "window/app_identity.h"

#include <cstdint>

#include "base/bounded_text.h"
#include "base/own_process.h"
#include "base/own_resource.h"
#include "bytes/little_endian.h"
#include "window/user_calls.h"

namespace launcher {

namespace {
// A version resource nests blocks four levels deep (root, StringFileInfo,
// a string table, a string); a deeper walk is a malformed resource.
constexpr int kMaxBlockDepth = 4;

// One block of the version resource: length, value length, type, a key,
// padding to 4 bytes, the value, padding, then the children up to `length`.
struct Block {
  const wchar_t* key;
  std::size_t keyUnits;
  const unsigned char* value;
  std::size_t valueUnits;  // text blocks: units, NUL included when written
  const unsigned char* children;
  const unsigned char* end;
};

const unsigned char* align4(const unsigned char* at, const unsigned char* base) {
  return base + ((static_cast<std::size_t>(at - base) + 3) & ~static_cast<std::size_t>(3));
}

bool readBlock(const unsigned char* at, const unsigned char* limit, const unsigned char* base, Block* b) {
  if (limit - at < 6) return false;
  const std::size_t length = le::read16(at);
  const std::size_t valueLength = le::read16(at + 2);
  const bool text = le::read16(at + 4) == 1;
  if (length < 6 || static_cast<std::size_t>(limit - at) < length) return false;
  b->end = at + length;
  b->key = reinterpret_cast<const wchar_t*>(at + 6);
  b->keyUnits = 0;
  const unsigned char* p = at + 6;
  while (b->end - p >= 2 && le::read16(p) != 0) p += 2, ++b->keyUnits;
  if (b->end - p < 2) return false;
  b->value = align4(p + 2, base);
  const std::size_t valueBytes = text ? valueLength * 2 : valueLength;
  if (b->value > b->end || static_cast<std::size_t>(b->end - b->value) < valueBytes) return false;
  b->valueUnits = text ? valueLength : 0;
  b->children = align4(b->value + valueBytes, base);
  if (b->children > b->end) b->children = b->end;
  return true;
}

bool keyIs(const Block& b, const wchar_t* key) {
  std::size_t i = 0;
  for (; i < b.keyUnits; ++i) {
    if (key[i] == 0 || key[i] != b.key[i]) return false;
  }
  return key[i] == 0;
}

// The first string `key` of any string table below `block`, non-empty.
bool findString(const Block& block, const unsigned char* base, int depth, const wchar_t* key, wchar_t* out) {
  if (depth > kMaxBlockDepth) return false;
  if (depth == 3 && keyIs(block, key)) {
    std::size_t n = 0;
    const unsigned char* v = block.value;
    while (n < block.valueUnits && n + 1 < kAppNameUnits && le::read16(v + 2 * n) != 0) {
      out[n] = static_cast<wchar_t>(le::read16(v + 2 * n));
      ++n;
    }
    out[n] = 0;
    return n != 0;
  }
  if (depth == 1 && !keyIs(block, L"StringFileInfo")) return false;
  const unsigned char* at = block.children;
  while (at < block.end) {
    Block child;
    if (!readBlock(at, block.end, base, &child)) return false;
    if (findString(child, base, depth + 1, key, out)) return true;
    at = align4(child.end, base);
  }
  return false;
}

bool versionString(const wchar_t* key, wchar_t* out) {
  const OwnResource version = ownResource(16, 1);  // RT_VERSION, id 1
  const unsigned char* bytes = version.bytes;
  if (bytes == nullptr) return false;
  Block root;
  return readBlock(bytes, bytes + version.size, bytes, &root) && findString(root, bytes, 0, key, out);
}

// The first icon group: its name or number. A group's name text is the
// enumeration's only while it runs: kept in `text`.
constexpr std::size_t kGroupNameUnits = 256;
struct FirstGroup {
  LPCWSTR group;
  wchar_t text[kGroupNameUnits];
};

BOOL CALLBACK firstGroup(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR context) {
  FirstGroup* const found = reinterpret_cast<FirstGroup*>(context);
  if (IS_INTRESOURCE(name)) {
    found->group = name;
  } else if (wideLength(name) < kGroupNameUnits) {
    copyWide(found->text, kGroupNameUnits, name);
    found->group = found->text;
  }
  return FALSE;
}
}  // namespace

void applicationName(wchar_t* out) {
  if (versionString(L"FileDescription", out) || versionString(L"ProductName", out)) return;
  wchar_t path[kPathUnits];
  queryModulePath(path, kPathUnits);
  const wchar_t* name = path;
  for (const wchar_t* p = path; *p != 0; ++p) {
    if (*p == L'\\' || *p == L'/') name = p + 1;
  }
  std::size_t n = 0;
  while (name[n] != 0 && n + 1 < kAppNameUnits) out[n] = name[n], ++n;
  out[n] = 0;
  if (n == 0) copyWide(out, kAppNameUnits, L"Application");
}

HICON applicationIcon(const UserCalls* u, int size) {
  FirstGroup found;
  found.group = nullptr;
  EnumResourceNamesW(nullptr, MAKEINTRESOURCEW(14), firstGroup, reinterpret_cast<LONG_PTR>(&found));  // RT_GROUP_ICON
  if (u == nullptr || found.group == nullptr) return nullptr;
  return static_cast<HICON>(
      u->loadImage(GetModuleHandleW(nullptr), found.group, IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
}

}  // namespace launcher
