// Launcher settings encoding and decoding (see launcher_settings.h).
#include "format/launcher_settings.h"

#include "bytes/little_endian.h"

namespace format {

namespace {
// Turns launcher settings into the bytes of a small resource and back, and tells a splash image's
// kind from its first bytes. Encoding gathers the entries first and puts the header in front only
// when there is at least one. Decoding checks the header, then walks the entries by their length
// byte, filling a local copy that reaches the caller only after the last entry has passed. Both
// sides measure against a default-constructed LauncherSettings, so changing a default also changes
// what an absent entry means.
void appendEntry(std::string& out, SettingsKey key, const unsigned char* value, std::size_t length) {
  out.push_back(static_cast<char>(key));
  out.push_back(static_cast<char>(length));
  out.append(reinterpret_cast<const char*>(value), length);
}

void appendFlag(std::string& out, SettingsKey key, bool on, bool byDefault) {
  if (on == byDefault) return;
  const unsigned char value = on ? 1 : 0;
  appendEntry(out, key, &value, 1);
}

bool readMs(const unsigned char* value, std::size_t length, std::uint32_t* ms) {
  if (length != 4) return false;
  const std::uint32_t read = le::read32(value);
  if (read > kMaxProgressDelayMs) return false;
  *ms = read;
  return true;
}

bool readIdentity(const unsigned char* value, std::size_t length, Identity* identity, bool* read) {
  if (length != kIdentityBytes) return false;
  for (std::size_t i = 0; i < kIdentityBytes; ++i) (*identity)[i] = value[i];
  *read = true;
  return true;
}

bool readReuseCheck(const unsigned char* value, std::size_t length, ReuseCheck* check) {
  if (length != 1 || value[0] > static_cast<unsigned char>(ReuseCheck::kStamp)) return false;
  *check = static_cast<ReuseCheck>(value[0]);
  return true;
}

bool readTail(const unsigned char* value, std::size_t length, std::uint16_t* tail, bool* read) {
  if (length != 2) return false;
  *tail = le::read16(value);
  *read = true;
  return true;
}

bool readFlag(const unsigned char* value, std::size_t length, bool* flag) {
  if (length != 1 || value[0] > 1) return false;
  *flag = value[0] == 1;
  return true;
}
}  // namespace

std::string encodeSettings(const LauncherSettings& settings) {
  const LauncherSettings defaults;
  std::string entries;
  appendFlag(entries, kKeyElevated, settings.elevated, defaults.elevated);
  appendFlag(entries, kKeyProgressWindow, settings.progressWindow, defaults.progressWindow);
  if (settings.progressDelayMs != defaults.progressDelayMs) {
    unsigned char value[4];
    le::write32(value, settings.progressDelayMs);
    appendEntry(entries, kKeyProgressDelay, value, 4);
  }
  appendFlag(entries, kKeyErrorDialog, settings.errorDialog, defaults.errorDialog);
  if (settings.reuseCheck != defaults.reuseCheck) {
    const unsigned char value = static_cast<unsigned char>(settings.reuseCheck);
    appendEntry(entries, kKeyReuseCheck, &value, 1);
  }
  if (settings.identified) {
    appendEntry(entries, kKeyApplicationIdentity, settings.application.data(), kIdentityBytes);
    appendEntry(entries, kKeyArchiveIdentity, settings.archive.data(), kIdentityBytes);
  }
  if (settings.versionPlaced) {
    unsigned char value[2];
    le::write16(value, settings.versionTailUnits);
    appendEntry(entries, kKeyVersionPlace, value, 2);
  }
  appendFlag(entries, kKeyKeepOldVersions, settings.keepOldVersions, defaults.keepOldVersions);
  if (entries.empty()) return entries;
  std::string out(reinterpret_cast<const char*>(kSettingsMagic), sizeof kSettingsMagic);
  out.push_back(static_cast<char>(kSettingsVersion));
  return out + entries;
}

bool decodeSettings(const unsigned char* bytes, std::size_t size, LauncherSettings* settings) {
  const LauncherSettings defaults;
  *settings = defaults;
  if (bytes == nullptr || size < kSettingsHeaderBytes || bytes[0] != kSettingsMagic[0] ||
      bytes[1] != kSettingsMagic[1] || bytes[2] != kSettingsMagic[2] || bytes[3] != kSettingsVersion) {
    return false;
  }
  LauncherSettings read;
  bool application = false, archive = false;
  std::size_t at = kSettingsHeaderBytes;
  while (at != size) {
    if (size - at < 2) return false;
    const unsigned char key = bytes[at];
    const std::size_t length = bytes[at + 1];
    at += 2;
    if (size - at < length) return false;
    const unsigned char* value = bytes + at;
    at += length;
    bool ok = true;
    switch (key) {
      case kKeyElevated: ok = readFlag(value, length, &read.elevated); break;
      case kKeyProgressWindow: ok = readFlag(value, length, &read.progressWindow); break;
      case kKeyProgressDelay: ok = readMs(value, length, &read.progressDelayMs); break;
      case kKeyErrorDialog: ok = readFlag(value, length, &read.errorDialog); break;
      case kKeyReuseCheck: ok = readReuseCheck(value, length, &read.reuseCheck); break;
      case kKeyApplicationIdentity: ok = readIdentity(value, length, &read.application, &application); break;
      case kKeyArchiveIdentity: ok = readIdentity(value, length, &read.archive, &archive); break;
      case kKeyVersionPlace: ok = readTail(value, length, &read.versionTailUnits, &read.versionPlaced); break;
      case kKeyKeepOldVersions: ok = readFlag(value, length, &read.keepOldVersions); break;
      default: break;  // a newer packer's key: passed over
    }
    if (!ok) return false;
  }
  // One identity without the other says nothing whole about the launcher.
  read.identified = application && archive;
  if (!read.identified) read.application = read.archive = Identity{};
  // A version's place means nothing without the archive's identity, whose
  // identifier stands there.
  if (!read.identified) read.versionPlaced = false, read.versionTailUnits = 0;
  *settings = read;
  return true;
}

SplashKind splashKind(const unsigned char* bytes, std::size_t size) {
  static const unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // The length is tested before any byte is read, so a short or empty input falls through to
  // kNone.
  if (size >= sizeof kPngSignature) {
    bool png = true;
    for (std::size_t i = 0; i < sizeof kPngSignature; ++i) png = png && bytes[i] == kPngSignature[i];
    if (png) return SplashKind::kPng;
  }
  // A bitmap file header (14 bytes) and at least an info header's size field.
  if (size >= 18 && bytes[0] == 'B' && bytes[1] == 'M') return SplashKind::kBmp;
  return SplashKind::kNone;
}

}  // namespace format
