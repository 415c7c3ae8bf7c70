// Launcher settings encoding and decoding (see launcher_settings.h).
#include "format/launcher_settings.h"

namespace format {

namespace {
void appendEntry(std::string& out, SettingsKey key, const unsigned char* value, std::size_t length) {
  out.push_back(static_cast<char>(key));
  out.push_back(static_cast<char>(length));
  out.append(reinterpret_cast<const char*>(value), length);
}

bool readFlag(const unsigned char* value, std::size_t length, bool* flag) {
  if (length != 1 || value[0] > 1) return false;
  *flag = value[0] == 1;
  return true;
}
}  // namespace

std::string encodeSettings(const LauncherSettings& settings) {
  std::string entries;
  if (settings.elevated) {
    const unsigned char one = 1;
    appendEntry(entries, kKeyElevated, &one, 1);
  }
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
      default: break;  // a newer packer's key: passed over
    }
    if (!ok) return false;
  }
  *settings = read;
  return true;
}

}  // namespace format
