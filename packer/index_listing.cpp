// The index as the tools print it (see index_listing.h).
#include "packer/index_listing.h"

#include <cstdio>

#include "format/dir_index.h"
#include "format/launcher_settings.h"
#include "packer/text_forms.h"

namespace pack {

namespace {
// A file system time (100-ns units since 1601, UTC) as
// "YYYY-MM-DD HH:MM:SS.fffffff"; "-" for 0 (not known), as wide.
constexpr std::size_t kTimeTextChars = 27;
std::string timeText(std::uint64_t ticks) {
  if (ticks == 0) return "-" + std::string(kTimeTextChars - 1, ' ');
  const std::uint64_t seconds = ticks / 10000000;
  const unsigned fraction = static_cast<unsigned>(ticks % 10000000);
  // Days since 1601-01-01 to a civil date (the proleptic Gregorian calendar,
  // counted from 0000-03-01 so that leap days fall at the end of a year).
  const long long days = static_cast<long long>(seconds / 86400) + 584694;  // 1601-01-01 from 0000-03-01
  const unsigned secondOfDay = static_cast<unsigned>(seconds % 86400);
  const long long era = days / 146097;
  const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
  const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const unsigned monthFromMarch = (5 * dayOfYear + 2) / 153;
  const unsigned day = dayOfYear - (153 * monthFromMarch + 2) / 5 + 1;
  const unsigned month = monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9;
  const long long year = static_cast<long long>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
  char text[48];
  std::snprintf(text, sizeof text, "%04lld-%02u-%02u %02u:%02u:%02u.%07u", year, month, day, secondOfDay / 3600,
                secondOfDay / 60 % 60, secondOfDay % 60, fraction);
  return text;
}

const image::ImageResource* findSettings(const std::vector<image::ImageResource>& resources) {
  for (const image::ImageResource& r : resources) {
    if (r.type == image::ResourceKey::number(format::kSettingsResourceType) &&
        r.name == image::ResourceKey::number(static_cast<std::uint16_t>(format::kSettingsResourceId))) {
      return &r;
    }
  }
  return nullptr;
}

const char* checkName(format::ReuseCheck check) { return check == format::ReuseCheck::kStamp ? "stamp" : "content"; }
}  // namespace

std::string indexSettingsListing(const std::vector<image::ImageResource>& resources) {
  format::LauncherSettings settings;
  const image::ImageResource* found = findSettings(resources);
  if (found != nullptr) format::decodeSettings(found->bytes, found->size, &settings);
  std::string line = std::string("index: reuse check ") + checkName(settings.reuseCheck);
  if (!settings.identified) return line + "; no identity recorded, so the launcher keeps no index\n";
  return line + "; application " + format::identityText(settings.application) + ", archive " +
         format::identityText(settings.archive) + ", version " +
         printable(format::versionIdentifier(settings.archive)) + "\n";
}

bool indexListing(const unsigned char* bytes, std::uint64_t size, std::string* text, std::string* problem) {
  format::IndexView view;
  const format::Code read = format::readIndex(bytes, size, &view);
  if (read != format::kOk) {
    *problem = format::outcomeName(read);
    return false;
  }
  const format::IndexHeader& h = view.header;
  std::string out = std::string("index: ") +
                    (h.complete ? "complete" : "incomplete (written while a start was changing the tree)") + "\n";
  out += "application: " + format::identityText(h.application) + "\n";
  out += "archive: " + format::identityText(h.archive) + "\n";
  out += "version: " + printable(std::u16string(h.version, h.versionUnits)) + "\n";
  out += "        size  crc-32    last write (UTC)             change (UTC)                 file id           name\n";
  std::uint64_t offset = 0;
  char16_t name[format::kNameUnits];
  for (std::uint32_t i = 0; i < h.count; ++i) {
    format::IndexEntry entry;
    if (!format::readIndexEntry(view, &offset, name, &entry)) {
      *problem = "an index whose entries don't hold together";
      return false;
    }
    char fields[96];
    std::snprintf(fields, sizeof fields, "%12llu  %s  ", static_cast<unsigned long long>(entry.size),
                  hex32(entry.storedChecksum).c_str());
    char id[24];
    std::snprintf(id, sizeof id, "%016llx", static_cast<unsigned long long>(entry.stamp.fileId));
    out += std::string(fields) + timeText(entry.stamp.lastWriteTime) + "  " + timeText(entry.stamp.changeTime) + "  " +
           (entry.stamp.fileId == 0 ? std::string(16, '-') : std::string(id)) + "  " +
           printable(std::u16string(name, entry.nameUnits)) + "\n";
  }
  out += std::to_string(h.count) + (h.count == 1 ? " file\n" : " files\n");
  *text = out;
  return true;
}

}  // namespace pack
