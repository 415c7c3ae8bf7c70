// Names that Windows takes for one (see name_collisions.h).
#include "packer/name_collisions.h"

#include "format/attached_format.h"

namespace pack {

bool addName(NameSet& names, const std::u16string& name, const std::string& label, std::string* problem) {
  // Every folder on the way, shortest first, then the name itself.
  for (std::size_t end = name.find(format::kSeparator);; end = name.find(format::kSeparator, end + 1)) {
    const bool folder = end != std::u16string::npos;
    const std::u16string part = folder ? name.substr(0, end) : name;
    const auto found = names.seen.find(part);
    if (found == names.seen.end()) {
      names.seen.emplace(part, NameSet::Seen{part, folder, label});
    } else {
      const NameSet::Seen& earlier = found->second;
      if (!folder && !earlier.folder) {
        *problem =
            earlier.label + " and " + label +
            (earlier.spelling == part ? " have the same name" : " differ only in case: on Windows they are one file");
        return false;
      }
      if (folder && !earlier.folder) {
        *problem = earlier.label + " is a file where " + label + " needs the folder '" + printable(part) +
                   "': on Windows they are one name";
        return false;
      }
      if (!folder) {
        *problem = earlier.label + " needs the folder '" + printable(earlier.spelling) + "' where " + label +
                   " is a file: on Windows they are one name";
        return false;
      }
      if (earlier.spelling != part) {
        *problem = earlier.label + " and " + label + " spell one folder two ways ('" + printable(earlier.spelling) +
                   "', '" + printable(part) + "'): on Windows it is one folder";
        return false;
      }
    }
    if (!folder) return true;
  }
}

}  // namespace pack
