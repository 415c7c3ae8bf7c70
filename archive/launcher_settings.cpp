// Settings resource lookup (see launcher_settings.h).
#include "archive/launcher_settings.h"

#include <windows.h>

namespace launcher {

format::LauncherSettings readLauncherSettings() {
  format::LauncherSettings settings;
  HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(format::kSettingsResourceId),
                              MAKEINTRESOURCEA(format::kSettingsResourceType));
  if (found == nullptr) return settings;
  HGLOBAL loaded = LoadResource(nullptr, found);
  const void* locked = loaded != nullptr ? LockResource(loaded) : nullptr;
  if (locked == nullptr) return settings;
  format::decodeSettings(static_cast<const unsigned char*>(locked), SizeofResource(nullptr, found), &settings);
  return settings;
}

}  // namespace launcher
