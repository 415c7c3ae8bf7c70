// Names that Windows takes for one: two records whose names differ only in
// case (or not at all) are one file, a file named like a folder that
// another name passes through can't be both, and one folder spelt two ways
// is one folder. `pack` refuses such a set of names, `verify` reports it and
// `extract` refuses it before writing anything, all by this one rule.
// Names are compared as Windows compares file names (text_forms.h).
// Portable.
#pragma once

#include <map>
#include <string>

#include "packer/text_forms.h"

namespace pack {

// The names seen so far: every file's, and every folder's that a name
// passes through, with how it was spelt, whether it is a folder and the
// label of the name that brought it.
struct NameSet {
  struct Seen {
    std::u16string spelling;
    bool folder = false;
    std::string label;
  };
  struct CaseLess {
    bool operator()(const std::u16string& a, const std::u16string& b) const { return lessIgnoringCase(a, b); }
  };
  std::map<std::u16string, Seen, CaseLess> seen;
};

// Adds `name` (one that meets the record-name rules), which messages call
// `label` ("record 3 (x.txt)", "'x.txt'"). False with `problem` set to a
// sentence naming it and the earlier name it collides with, earlier first.
bool addName(NameSet& names, const std::u16string& name, const std::string& label, std::string* problem);

}  // namespace pack
