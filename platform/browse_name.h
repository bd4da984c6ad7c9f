// What a desktop file chooser hands back to the kit's file browser (BROWSE):
// a name of at most 30 characters that the program opens unchanged, so one
// taken from the current folder. The chooser gives a full path.
#pragma once

#include <string>

namespace kalvoro::platform {

struct BrowsedName {
  std::string name;    // the name for BROWSE; empty when refused
  std::string enter;   // a folder to make current first; empty when none
  std::string refusal; // why the path cannot be handed back; empty when it can
};

// path: the full path chosen; current: the current folder (full path).
// A file in the current folder, or below it within 30 characters, is named
// from there; a file elsewhere is named bare and its folder becomes current;
// a name longer than 30 characters, or one that begins or ends with a blank
// (the browser's name is blank-padded and trimmed), is refused, never cut.
BrowsedName browsed_name(const std::string& path, const std::string& current);

}  // namespace kalvoro::platform
