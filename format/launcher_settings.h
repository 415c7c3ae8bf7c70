// The launcher settings: what the packer decides about a launcher's
// behaviour at start that the stub can't know, written as a small resource
// (RT_RCDATA 28, language neutral) beside the attached data and read by the
// launcher once at start. A stub without the resource (a launcher built
// with CMake alone) behaves as every field's default says.
//
//   resource = "OXS" + version (1 byte, kSettingsVersion) + entry*
//   entry    = key (1 byte) + length (1 byte) + value (length bytes)
//
// Entries are written in key order, each key at most once, and only where
// the value differs from its default. A reader takes the keys it knows,
// passes over the others by their length (so an older launcher reads a
// newer packer's resource), and keeps the defaults for a resource it cannot
// read at all. Portable C++ with no Windows calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "format/launcher_identity.h"

namespace format {

constexpr unsigned kSettingsResourceType = 10;  // RT_RCDATA
constexpr unsigned kSettingsResourceId = 28;

constexpr unsigned char kSettingsMagic[3] = {'O', 'X', 'S'};
constexpr unsigned char kSettingsVersion = 1;
constexpr std::size_t kSettingsHeaderBytes = 4;

// Entry keys. A value's length is fixed by its key; an entry of a known key
// with another length is malformed.
enum SettingsKey : unsigned char {
  kKeyElevated = 1,             // 1 byte, 0 or 1
  kKeyProgressWindow = 2,       // 1 byte, 0 or 1
  kKeyProgressDelay = 3,        // 4 bytes, milliseconds (u32 LE), at most kMaxProgressDelayMs
  kKeyErrorDialog = 4,          // 1 byte, 0 or 1
  kKeyReuseCheck = 5,           // 1 byte, a ReuseCheck
  kKeyApplicationIdentity = 6,  // kIdentityBytes bytes (launcher_identity.h)
  kKeyArchiveIdentity = 7,      // kIdentityBytes bytes
  kKeyVersionPlace = 8,         // 2 bytes (u16 LE): units of the extraction directory after its version identifier
  kKeyKeepOldVersions = 9,      // 1 byte, 0 or 1
};

// How a start decides that a file already in the extraction directory is
// the record's: by its contents (every byte read and checksummed), or by
// the stamp the extraction directory's index (dir_index.h) recorded for it
// (size, times and file id as a folder's listing gives them), the contents
// read only where the stamp is not the index's.
enum class ReuseCheck : unsigned char { kContent = 0, kStamp = 1 };

// The progress window shows when a start is still writing files this long
// after the launcher started: long enough that a start of a few files never
// flickers a window, short enough that a double-click shows a sign of life
// within a second.
constexpr std::uint32_t kDefaultProgressDelayMs = 700;
// A longer delay than this shows nothing a user would wait for.
constexpr std::uint32_t kMaxProgressDelayMs = 60000;

// The splash image (a PNG or BMP file's bytes, as the packer was given it)
// is a resource of its own beside the settings: it is far larger than any
// entry's one-byte length can hold. So are the main program's leading
// arguments (RT_RCDATA 30, main_arguments.h).
constexpr unsigned kSplashResourceId = 29;
// What a splash can be, by its first bytes; anything else is refused.
enum class SplashKind { kNone, kPng, kBmp };
SplashKind splashKind(const unsigned char* bytes, std::size_t size);
// A splash image larger than this is refused by the packer: it stays in the
// launcher's memory while it shows, and no screen needs more.
constexpr std::size_t kMaxSplashBytes = 16u << 20;

struct LauncherSettings {
  // The launcher's manifest asks for elevation (highestAvailable or
  // requireAdministrator): an elevated start unpacks into directories only
  // administrators can change.
  bool elevated = false;
  // The progress window and the error dialog are off unless the packer
  // turns them on (it does by default): a stub without the resource shows
  // neither, as it never did.
  bool progressWindow = false;
  std::uint32_t progressDelayMs = kDefaultProgressDelayMs;
  bool errorDialog = false;
  ReuseCheck reuseCheck = ReuseCheck::kContent;
  // Which launcher this is (launcher_identity.h), for the extraction
  // directory's index: set by the packer, both or neither (a stub built
  // with CMake alone has neither, and keeps no index).
  bool identified = false;
  Identity application{};
  Identity archive{};
  // Where the version identifier stands in the extraction directory, so
  // that a start can find the sibling folders of the application's other
  // versions: set by the packer only when {VERSION} forms a whole path
  // component with nothing but literal text after it
  // (version_placeholder.h); the directory then ends with the identifier
  // and `versionTailUnits` more units. Without it a start never looks at
  // another folder.
  bool versionPlaced = false;
  std::uint16_t versionTailUnits = 0;
  // A start leaves the application's other versions on disk: it removes
  // none of those no launcher runs (the packer's --keep-old-versions).
  bool keepOldVersions = false;
};

// The resource's bytes; empty when every field has its default (no
// resource is needed then).
std::string encodeSettings(const LauncherSettings& settings);

// Reads `size` bytes into `settings` (which starts from the defaults).
// False, with `settings` left at the defaults, when the bytes are not a
// settings resource of a version this reader knows, an entry runs past the
// end, or a known key has a wrong length or value.
bool decodeSettings(const unsigned char* bytes, std::size_t size, LauncherSettings* settings);

}  // namespace format
