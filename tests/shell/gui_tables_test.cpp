// Every widget of every window as BUILD_GUI leaves it, checked row by row
// against the windows' tables: kind, label or text, place, code, initial
// value or state, colour, alignment, font, status, and where WIDGETS keeps it.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "support/gui_fixture.h"

namespace kalvoro::test {
namespace {

using platform::Kind;
using platform::Widget;

// Where WIDGETS keeps each identifier: "(g,j)", "master", "frame"; "-" for none.
std::map<int32, std::string> kept_places() {
  // Builds a map from each widget identifier to the slot of WIDGETS that holds it, by scanning
  // groups 1 to 10 and slots 1 to 100. A zero entry is skipped, so an empty slot never claims
  // identifier 0 in the map.
  std::map<int32, std::string> at;
  // Groups and slots are scanned in increasing order, so if one identifier were kept in two slots,
  // the later slot's name would overwrite the earlier one.
  for (int32 g = 1; g <= 10; ++g)
    for (int32 j = 1; j <= 100; ++j)
      if (int32 id = WIDGETS.WIDGET_ID(g, j))
        at[id] = "(" + std::to_string(g) + "," + std::to_string(j) + ")";
  // The master window and the frame are written after the grid scan, so "master" and "frame" win
  // over any grid slot that also held one of those identifiers.
  at[WIDGETS.MASTER_WINDOW] = "master";
  at[WIDGETS.GRAPHICS_FRAME] = "frame";
  return at;
}

// Formats a float with %g: six significant digits with trailing zeros dropped. So 30.0 prints
// "30", 0.02 prints "0.02" and 300 prints "300", which matches table text such as "= 30" and
// "0..300".
std::string number(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
  return buf;
}

// One line per widget, in the form of the expected tables below.
std::string describe(const Widget& w, const std::map<int32, std::string>& at) {
  // Looks up where WIDGETS keeps an identifier and gives "-" for one it does not keep. That is why
  // headings, separators and the status bar appear in the tables starting with "- ".
  auto kept = [&](int32 id) { return at.count(id) ? at.at(id) : std::string("-"); };
  std::string s = kept(w.id) + " ";
  // The toggle case checks the parent for null before reading its kind. A toggle without a parent
  // found here is therefore described as a free toggle.
  const Widget* parent = platform::find(w.parent);
  // Cleared for the status bar and for menu items, which have no grid place. For those, the
  // rectangle is left out of the line.
  bool placed = true;
  switch (w.kind) {
    case Kind::MASTER_WINDOW:
    case Kind::DIALOGUE:
      // The master window and the dialogues share this case and differ only in the word "master
      // window" or "window" before the quoted title.
      s += std::string(w.kind == Kind::MASTER_WINDOW ? "master window" : "window") + " \"" + w.label + "\"";
      break;
    case Kind::PUSH_BUTTON: s += "button \"" + w.label + "\""; break;
    // Non-editable entries print as "text" and editable ones as "text-field".
    case Kind::TEXT_ENTRY:
      s += std::string(w.editable ? "text-field" : "text") + " \"" + w.text + "\"";
      // The character limit is shown only when the text is empty or its length differs from the
      // limit. An empty field with limit 20 prints "" max 20. "HKL = " prints without max because
      // its limit equals its six characters.
      if (w.text.empty() || w.chars != static_cast<int32>(w.text.size())) s += " max " + std::to_string(w.chars);
      break;
    case Kind::VALUE_ENTRY:
      // Printed as width/decimals = value. For example, a seven-wide display with two decimals
      // holding zero prints "value-display 7/2 = 0".
      s += std::string(w.editable ? "value-field " : "value-display ") + std::to_string(w.chars) + "/" +
           std::to_string(w.decimals) + " = " + number(w.value);
      break;
    case Kind::TOGGLE:
      // A toggle inside a radio box is printed as "radio", followed by the slot of its box. Any
      // other toggle is printed as "toggle", and " type?" is added when its type is not
      // GTOGGLE_FREE, so such a toggle can never match a table line.
      if (parent && parent->kind == Kind::RADIO_BOX)
        s += "radio \"" + w.label + "\" " + (w.state ? "on" : "off") + " in " + kept(parent->id);
      else
        s += "toggle \"" + w.label + "\" " + (w.state ? "on" : "off") + (w.type == GTOGGLE_FREE ? "" : " type?");
      break;
    case Kind::RADIO_BOX: s += "box"; break;
    case Kind::LIST_BOX: {
      s += "list";
      // The first entry is preceded by a space and a quote, and each later one by a comma and a
      // quote. This gives list "A","B","C" as in the "Unit Cell Refinement" table.
      for (std::size_t i = 0; i < w.entries.size(); ++i) s += (i ? ",\"" : " \"") + w.entries[i] + "\"";
      break;
    }
    // An icon line carries its resource number and type, for example "icon 2 type 1" for the
    // master window's icon at slot (1,99).
    case Kind::ICON: s += "icon " + std::to_string(w.resource) + " type " + std::to_string(w.type); break;
    case Kind::GRAPHICS_FRAME:
      // The frame line shows its world range as xmin..xmax x ymin..ymax, for example "frame 0..300
      // x 0..200" in the master table.
      s += "frame " + number(w.xmin) + ".." + number(w.xmax) + " x " + number(w.ymin) + ".." + number(w.ymax);
      break;
    // Only the first 12 characters of the status bar text are kept, followed by "...". "Kalvoro
    // V3.5" is exactly 12 characters long, so the table line holds the version, and the master
    // test checks the text after it separately.
    case Kind::STATUS_BAR: s += "status-bar \"" + w.text.substr(0, 12) + "...\""; placed = false; break;
    case Kind::MENU_BAR: s += "menu-bar"; placed = false; break;
    case Kind::MENU_TITLE:
      // The accelerator character is added as " key F" only when it is nonzero, so only "File"
      // carries a key in the master table.
      s += "title \"" + w.label + "\"" + (w.accelerator ? std::string(" key ") + w.accelerator : "");
      placed = false;
      break;
    case Kind::PULLDOWN: s += "pulldown"; placed = false; break;
    case Kind::MENU_ENTRY: s += "entry \"" + w.label + "\""; placed = false; break;
    case Kind::MENU_SEPARATOR: s += "separator"; placed = false; break;
    case Kind::NONE: s += "nothing"; break;
  }
  // 64 bytes hold the bracketed four integers with room to spare: at most 4 × 11 digits plus six
  // separator characters.
  char place[64];
  std::snprintf(place, sizeof place, " (%d,%d,%d,%d)", w.x, w.y, w.width, w.height);
  if (placed) s += place;
  // A window's line ends after its type, optional icon resource and shown or hidden state. Code,
  // colour, alignment, font and status are never reported for windows.
  if (w.kind == Kind::MASTER_WINDOW || w.kind == Kind::DIALOGUE) {
    s += " type " + std::to_string(w.type);
    if (w.resource) s += " icon " + std::to_string(w.resource);
    s += w.shown ? " shown" : " hidden";
    return s;
  }
  // Each of the fields below appears only when it differs from its default. So a line with nothing
  // after its place means code 0, colour 0, alignment below zero, font 0 and status 1.
  if (w.code) s += " code " + std::to_string(w.code);
  if (w.colour) s += " colour " + std::to_string(w.colour);
  // The test is non-negative rather than nonzero, so "align 0" is printed while a negative
  // alignment is treated as unset.
  if (w.alignment >= 0) s += " align " + std::to_string(w.alignment);
  if (w.font) s += " font " + std::to_string(w.font);
  // A status other than 1 is always printed. This is where "status -1" in the tables marks panel
  // widgets out of view.
  if (w.status != 1) s += " status " + std::to_string(w.status);
  return s;
}

// The window's line, then every widget in it (radio toggles, menus and their
// entries included), in creation order.
std::vector<std::string> window_lines(int32 window) {
  // The slot map is rebuilt on every call, so each description reflects WIDGETS as it stands at
  // that moment.
  const auto at = kept_places();
  // The window's own line comes first. find is dereferenced without a check, so the identifier
  // passed in must name an existing widget.
  std::vector<std::string> lines{describe(*platform::find(window), at)};
  // The order follows platform::widgets(), and the tables must follow it line for line. The window
  // itself is skipped here because it already opened the list.
  for (const Widget& w : platform::widgets())
    if (w.id != window && platform::window_of(w.id) == window) lines.push_back(describe(w, at));
  return lines;
}

// The lines are wrapped in a struct so that the array of dialogue tables below can be written as
// nested braces, one table per element.
struct WindowTable {
  std::vector<std::string> lines;  // the window's line first
};

// Expected lines for the master window in creation order. Note that "Zref" (3,35) stands before
// "Calc UB" (3,32), and the File "Exit" (3,16) comes after the second separator. Codes 106 and 108
// each appear on both a field and its "Go" button.
const WindowTable MASTER = {{
    R"~(master master window "KALVORO V3.5" (5,5,20,19) type 11 icon 1 shown)~",
    R"~(frame frame 0..300 x 0..200 (1,4,18,12) code 200)~",
    R"~(- status-bar "Kalvoro V3.5...")~",
    R"~((1,99) icon 2 type 1 (1,2,2,2))~",
    // browse panel
    R"~((1,1) button "Exit" (16,0,2,1) code 101)~",
    R"~((1,2) button "Previous" (5,2,3,1) code 102 status -1)~",
    R"~((1,3) button "Next" (13,2,3,1) code 103 status -1)~",
    R"~((1,4) button "Refit" (9,2,3,1) code 104 status -1)~",
    R"~((1,9) text "HKL = " (3,1,2,1) status -1)~",
    R"~((1,5) text-field "" max 20 (5,1,3,1) code 106 status -1)~",
    R"~((1,6) button "Go" (8,1,1,1) code 106 font 10 status -1)~",
    R"~((1,10) text "ISEQ = " (11,1,2,1) status -1)~",
    R"~((1,7) value-field 5/0 = 0 (13,1,2,1) code 108 status -1)~",
    R"~((1,8) button "Go" (15,1,1,1) code 108 font 10 status -1)~",
    R"~((1,11) button "Accept" (16,2,3,1) code 111 status -1)~",
    R"~((1,12) button "Reject" (16,1,3,1) code 112 status -1)~",
    R"~((1,13) value-display 7/2 = 0 (6,0,2,1) status -1)~",
    R"~((1,14) value-display 7/2 = 0 (8,0,2,1) status -1)~",
    R"~((1,15) value-display 7/2 = 0 (10,0,2,1) status -1)~",
    R"~((1,16) value-display 7/2 = 0 (12,0,2,1) status -1)~",
    R"~((1,17) text "ANGLES:" (3,0,3,1) status -1)~",
    R"~((1,18) button "Start" (16,2,2,1) code 118 status -1)~",
    R"~((1,19) button "Stop" (16,1,2,1) code 119 status -1)~",
    R"~((1,20) button "Export" (14,0,2,1) code 120 status -1)~",
    // information lines
    R"~(- text "Data from" (1,17,3,1) colour 7)~",
    R"~((1,40) text "" max 30 (4,17,6,1) colour 2)~",
    R"~((1,41) text "" max 60 (2,16,14,1) colour 2)~",
    R"~((1,42) text "Output:" (11,17,2,1) colour 7 status -1)~",
    R"~((1,43) text "" max 30 (13,17,6,1) colour 2)~",
    R"~((1,44) text "Format:" (11,16,2,1) colour 7 status -1)~",
    R"~((1,45) text "" max 30 (13,16,6,1) colour 2)~",
    // menus
    R"~(- menu-bar)~",
    R"~((3,1) title "File" key F)~",
    R"~((3,2) title "Integrate")~",
    R"~((3,3) title "Utilities")~",
    R"~((3,4) title "Parameters")~",
    R"~((3,10) pulldown)~",
    R"~((3,11) entry "Open data file" code 312)~",
    R"~((3,12) entry "Open parameter file" code 313)~",
    R"~((3,13) entry "Open output file" code 314)~",
    R"~((3,14) entry "Open log file" code 315)~",
    R"~(- separator)~",
    R"~((3,17) entry "Create Exp file" code 317)~",
    R"~((3,18) entry "Create Cif" code 318)~",
    R"~((3,19) entry "Write Std datafile" code 319)~",
    R"~(- separator)~",
    R"~((3,16) entry "Exit" code 316)~",
    R"~((3,20) pulldown)~",
    R"~((3,21) entry "Manual profile fit" code 321)~",
    R"~((3,22) entry "Auto profile fit" code 322)~",
    R"~((3,30) pulldown)~",
    R"~((3,31) entry "Preprocess" code 331)~",
    R"~((3,35) entry "Zref" code 335)~",
    R"~((3,32) entry "Calc UB" code 332)~",
    R"~((3,33) entry "Calc Background" code 333)~",
    R"~((3,34) entry "Calc FWHM" code 334)~",
    R"~((3,36) entry "Delta-d/d" code 336)~",
    R"~((3,40) pulldown)~",
    R"~((3,41) entry "Pkvals" code 341)~",
    R"~((3,42) entry "Diffractometer" code 342)~",
    R"~((3,43) entry "Backgrounds" code 343)~",
    R"~((3,44) entry "Output format" code 344)~",
}};

// The dialogues in creation order.
const WindowTable DIALOGUES[] = {
    {{
        R"~((4,1) window "Input Data file Format" (10,12,10,11) type 1 hidden)~",
        R"~((4,2) box (1,2,7,3))~",
        R"~((4,3) radio "Xcalibur" on in (4,2) (1,6,6,1))~",
        R"~((4,4) radio "Old Tarvel" off in (4,2) (1,5,6,1))~",
        R"~((4,5) radio "Enraf CAD4" off in (4,2) (1,4,6,1))~",
        R"~((4,6) radio "Xscans" off in (4,2) (1,3,6,1))~",
        R"~((4,8) radio "Stoe" off in (4,2) (1,2,6,1))~",
        R"~((4,9) radio "Phillips Febo" off in (4,2) (1,1,6,1))~",
        R"~((4,10) radio "Standard" off in (4,2) (1,0,6,1))~",
        R"~((4,7) button "OK" (4,1,2,1) code 470)~",
    }},
    {{
        R"~((4,20) window "Fitting Controls & Results" (24,10,11,8) type 1 hidden)~",
        R"~(- text "Parameter" (1,9,3,1) colour 7)~",
        R"~(- text "Input" (4,9,2,1) colour 7)~",
        R"~(- text "R" (6,9,1,1) colour 7)~",
        R"~(- text "D" (7,9,1,1) colour 7)~",
        R"~(- text "Refined" (8,9,2,1) colour 7)~",
        R"~(- text "Esd" (10,9,2,1) colour 7)~",
        R"~(- text "Limits" (14,9,2,1) colour 7)~",
        R"~(- text "Intensity" (1,8,3,1) colour 2)~",
        R"~(- text "FWHM" (1,7,3,1) colour 2)~",
        R"~(- text "Position" (1,6,3,1) colour 2)~",
        R"~(- text "Background" (1,5,3,1) colour 2)~",
        R"~(- text "Eta" (1,4,3,1) colour 2)~",
        R"~(- text "Iratio" (1,3,3,1) colour 2)~",
        R"~(- text "Rwp" (1,2,3,1) colour 2)~",
        R"~(- text "Flags" (1,1,3,1) colour 2)~",
        R"~((4,23) value-field 6/1 = 0 (4,8,2,1))~",
        R"~((4,22) value-field 6/3 = 0 (4,7,2,1))~",
        R"~((4,24) value-field 6/3 = 0 (4,6,2,1))~",
        R"~((4,21) value-field 6/3 = 0 (4,5,2,1))~",
        R"~((4,25) value-field 6/3 = 0 (4,4,2,1))~",
        R"~((4,26) value-field 6/3 = 0 (4,3,2,1))~",
        R"~((4,28) toggle "Skip weak reflns" off (1,0,5,1) code 428)~",
        R"~((4,29) button "Reset to Defaults" (12,0,5,1) code 429)~",
        R"~((4,33) toggle "" off (6,8,1,1) code 433)~",
        R"~((4,32) toggle "" off (6,7,1,1) code 432)~",
        R"~((4,34) toggle "" off (6,6,1,1) code 434)~",
        R"~((4,31) toggle "" off (6,5,1,1) code 431)~",
        R"~((4,35) toggle "" off (6,4,1,1) code 435)~",
        R"~((4,36) toggle "" off (6,3,1,1) code 436)~",
        R"~((4,63) toggle "" off (7,8,1,1) code 433 status -1)~",
        R"~((4,62) toggle "" off (7,7,1,1) code 462)~",
        R"~((4,64) toggle "" off (7,6,1,1) code 464)~",
        R"~((4,61) toggle "" off (7,5,1,1) code 461)~",
        R"~((4,65) toggle "" off (7,4,1,1) code 465)~",
        R"~((4,66) toggle "" off (7,3,1,1) code 466)~",
        R"~((4,43) value-display 6/1 = 0 (8,8,2,1))~",
        R"~((4,42) value-display 6/3 = 0 (8,7,2,1))~",
        R"~((4,44) value-display 6/3 = 0 (8,6,2,1))~",
        R"~((4,41) value-display 6/3 = 0 (8,5,2,1))~",
        R"~((4,45) value-display 6/3 = 0 (8,4,2,1))~",
        R"~((4,46) value-display 6/3 = 0 (8,3,2,1))~",
        R"~((4,47) value-display 6/3 = 0 (8,2,2,1))~",
        R"~((4,48) text "" max 6 (8,1,3,1))~",
        R"~((4,53) value-display 6/1 = 0 (10,8,2,1))~",
        R"~((4,52) value-display 6/3 = 0 (10,7,2,1))~",
        R"~((4,54) value-display 6/3 = 0 (10,6,2,1))~",
        R"~((4,51) value-display 6/3 = 0 (10,5,2,1))~",
        R"~((4,55) value-display 6/3 = 0 (10,4,2,1))~",
        R"~((4,56) value-display 6/3 = 0 (10,3,2,1))~",
        R"~((4,73) toggle "" off (12,8,1,1) code 473)~",
        R"~((4,72) toggle "" off (12,7,1,1) code 472)~",
        R"~((4,74) toggle "" off (12,6,1,1) code 474)~",
        R"~((4,71) toggle "" off (12,5,1,1) code 471)~",
        R"~((4,75) toggle "" off (12,4,1,1) code 475)~",
        R"~((4,76) toggle "" off (12,3,1,1) code 476)~",
        R"~((4,77) toggle "" off (12,2,1,1) code 477)~",
        R"~((4,83) value-field 6/1 = 0 (13,8,2,1) code 483)~",
        R"~((4,82) value-field 6/3 = 0 (13,7,2,1) code 482)~",
        R"~((4,84) value-field 6/3 = 0 (13,6,2,1) code 484)~",
        R"~((4,81) value-field 6/3 = 0 (13,5,2,1) code 481)~",
        R"~((4,85) value-field 6/3 = 0 (13,4,2,1) code 485)~",
        R"~((4,86) value-field 6/3 = 0 (13,3,2,1) code 486)~",
        R"~((4,93) value-field 6/1 = 0 (15,8,2,1) code 493)~",
        R"~((4,92) value-field 6/3 = 0 (15,7,2,1) code 492)~",
        R"~((4,94) value-field 6/3 = 0 (15,6,2,1) code 494)~",
        R"~((4,91) value-field 6/3 = 0 (15,5,2,1) code 491)~",
        R"~((4,95) value-field 6/3 = 0 (15,4,2,1) code 495)~",
        R"~((4,96) value-field 6/3 = 0 (15,3,2,1) code 496)~",
        R"~((4,97) value-field 6/3 = 0 (15,2,2,1) code 497)~",
    }},
    {{
        R"~((5,1) window "Preprocessing Control" (10,12,10,6) type 1 hidden)~",
        R"~(- text "Set the profile parameters and refinement flags" (0,4,12,1) colour 2 align 0)~",
        R"~(- text "Use params when I/sigma >" (0,3,8,1) colour 7 align 1)~",
        R"~((5,2) value-field 5/1 = 30 (8,3,2,1))~",
        R"~(- text "Then select GO button" (0,2,12,1) colour 2 align 0)~",
        R"~((5,3) button "Go" (6,1,2,1) code 53)~",
        R"~((5,4) button "Quit" (3,1,2,1) code 54)~",
    }},
    {{
        R"~((5,10) window "Diffractometer constants" (5,10,12,9) type 1 hidden)~",
        R"~(- text "Parities" (1,7,3,1) colour 2)~",
        R"~((5,13) value-display 2/0 = 1 (4,7,1,1))~",
        R"~((5,14) value-display 2/0 = 1 (5,7,1,1))~",
        R"~((5,15) value-display 2/0 = 1 (6,7,1,1))~",
        R"~((5,16) value-display 2/0 = 1 (7,7,1,1))~",
        R"~((5,17) text "Monochromator 2Theta:" max 30 (1,6,6,1) colour 2)~",
        R"~((5,18) value-display 4/1 = 0 (7,6,2,1))~",
        R"~((5,19) text "Dihedral angle = " max 20 (1,5,4,1) colour 2)~",
        R"~((5,20) value-display 4/1 = 0 (7,5,2,1))~",
        R"~((5,21) text "Parallel" max 15 (9,5,3,1))~",
        R"~(- text "Attenuator" (1,3,3,1) colour 2)~",
        R"~((5,22) value-display 4/2 = 1 (7,3,1,1))~",
        R"~(- text "RS" (1,2,2,1) colour 2)~",
        R"~((5,23) value-display 5/1 = 200 (7,2,1,1))~",
        R"~((5,11) button "OK" (5,1,2,1) code 511)~",
    }},
    {{
        R"~((5,30) window "Peak parameter default values" (5,7,10,8) type 1 hidden)~",
        R"~(- text "FWHM = a + b.tan(|theta|)" (1,5,6,1) colour 2)~",
        R"~(- text "Eta" (1,4,6,1) colour 2)~",
        R"~(- text "Iratio" (1,3,6,1) colour 2)~",
        R"~(- text "Wavelengths" (1,2,6,1) colour 2)~",
        R"~(- text "a" (8,6,1,1) colour 7)~",
        R"~(- text "b" (10,6,1,1) colour 7)~",
        R"~(- text "c" (12,6,1,1) colour 7)~",
        R"~((5,32) value-field 6/3 = 0 (7,5,2,1))~",
        R"~((5,33) value-field 6/3 = 0 (9,5,2,1))~",
        R"~((5,37) value-field 6/3 = 0 (7,4,2,1))~",
        R"~((5,38) value-field 6/3 = 0 (7,3,2,1))~",
        R"~((5,39) value-field 8/6 = 0 (7,2,2,1))~",
        R"~((5,40) value-field 8/6 = 0 (9,2,2,1))~",
        R"~((5,31) button "Quit" (3,0,2,1) code 531)~",
        R"~((5,41) button "Save + Exit" (6,0,4,1) code 541)~",
    }},
    {{
        R"~((5,60) window "Fixed Background Options" (10,10,10,10) type 1 hidden)~",
        R"~((5,61) box (1,3,9,3))~",
        R"~((5,62) radio "None" on in (5,61) (1,6,7,1) code 562)~",
        R"~((5,63) radio "Spline" off in (5,61) (1,5,7,1) code 563)~",
        R"~((5,64) radio "Exp: BG = a exp(-b.2th) + c" off in (5,61) (1,4,7,1) code 564)~",
        R"~((5,65) radio "From scan using nstep_bg =" off in (5,61) (1,1,7,1) code 565)~",
        R"~((5,70) value-field 6/3 = 0 (3,2,2,1))~",
        R"~((5,71) value-field 6/3 = 0 (5,2,2,1))~",
        R"~((5,72) value-field 6/3 = 0 (7,2,2,1))~",
        R"~((5,73) value-field 2/0 = 0 (7,2,2,1))~",
        R"~((5,74) text "Parameters:" max 12 (0,2,3,1) colour 7)~",
        R"~((5,78) button "Quit" (1,0,2,1) code 578)~",
        R"~((5,79) button "Save + Exit" (4,0,4,1) code 579)~",
    }},
    {{
        R"~((6,1) window "FWHM values from dataset" (5,10,10,5) type 1 hidden)~",
        R"~(- text "FWHM=" (1,3,2,1) colour 2)~",
        R"~(- text "+" (5,3,1,1) colour 2 align 0)~",
        R"~(- text "tan(theta)" (8,3,3,1) colour 2)~",
        R"~(- text "ESDs:" (1,2,2,1) colour 2)~",
        R"~((6,2) value-field 6/3 = 0 (3,3,2,1))~",
        R"~((6,3) value-field 6/3 = 0 (6,3,2,1))~",
        R"~((6,6) value-display 6/3 = 0 (3,2,2,1))~",
        R"~((6,7) value-display 6/3 = 0 (6,2,2,1))~",
        R"~((6,4) button "Quit" (2,1,2,1) code 64)~",
        R"~((6,5) button "Save values" (5,1,4,1) code 65)~",
    }},
    {{
        R"~((5,90) window "Output Format" (10,10,9,6) type 1 hidden)~",
        R"~((5,91) box (1,1,6,4))~",
        R"~((5,94) radio "Rfine" on in (5,91) (0,3,5,1) code 594)~",
        R"~((5,95) radio "Rfine extended" off in (5,91) (0,2,5,1) code 595)~",
        R"~((5,96) radio "Shelx hkl" off in (5,91) (0,1,5,1) code 596)~",
        R"~((5,92) button "Quit" (1,0,2,1) code 592)~",
        R"~((5,93) button "Save + Exit" (4,0,4,1) code 593)~",
    }},
    {{
        R"~((6,20) window "Unit Cell Refinement" (20,10,10,5) type 1 hidden)~",
        R"~((6,21) toggle "Symmetry constrained" off (1,4,6,1) code 621)~",
        R"~((6,22) toggle "Refine crystal offsets" off (1,3,9,1) code 622)~",
        R"~((6,23) toggle "Refine omega zero" off (1,2,9,1) code 623)~",
        R"~((6,24) list "Monoclinic-b","Monoclinic-c","Orthorhombic","Tetragonal","Hexagonal","Cubic" (7,4,5,1))~",
        R"~((6,25) button "Quit" (1,0,2,1) code 625)~",
        R"~((6,26) button "Refine" (4,0,4,1) code 626)~",
    }},
    {{
        R"~((6,30) window "Cell Refinement Results" (10,10,10,10) type 1 hidden)~",
        R"~((6,31) button "Ok" (4,0,2,1) code 631)~",
        R"~(- text "Value" (3,11,2,1) colour 2)~",
        R"~(- text "Esd" (7,11,2,1) colour 2)~",
        R"~(- text "a" (1,10,2,1) colour 2)~",
        R"~(- text "b" (1,9,2,1) colour 2)~",
        R"~(- text "c" (1,8,2,1) colour 2)~",
        R"~(- text "alpha" (1,7,2,1) colour 2)~",
        R"~(- text "beta " (1,6,2,1) colour 2)~",
        R"~(- text "gamma" (1,5,2,1) colour 2)~",
        R"~(- text "Vol  " (1,4,2,1) colour 2)~",
        R"~(- text "Xtal offsets" (1,3,3,1) colour 2)~",
        R"~(- text "Omega zero  " (1,2,3,1) colour 2)~",
        R"~(- text "Nreflections" (1,1,3,1) colour 2)~",
        R"~((6,32) value-display 10/5 = 0 (3,10,3,1))~",
        R"~((6,33) value-display 10/5 = 0 (3,9,3,1))~",
        R"~((6,34) value-display 10/5 = 0 (3,8,3,1))~",
        R"~((6,35) value-display 10/3 = 0 (3,7,3,1))~",
        R"~((6,36) value-display 10/3 = 0 (3,6,3,1))~",
        R"~((6,37) value-display 10/3 = 0 (3,5,3,1))~",
        R"~((6,38) value-display 10/4 = 0 (3,4,3,1))~",
        R"~((6,39) value-display 10/5 = 0 (7,10,3,1))~",
        R"~((6,40) value-display 10/5 = 0 (7,9,3,1))~",
        R"~((6,41) value-display 10/5 = 0 (7,8,3,1))~",
        R"~((6,42) value-display 10/3 = 0 (7,7,3,1))~",
        R"~((6,43) value-display 10/3 = 0 (7,6,3,1))~",
        R"~((6,44) value-display 10/3 = 0 (7,5,3,1))~",
        R"~((6,45) value-display 10/4 = 0 (7,4,3,1))~",
        R"~((6,46) value-display 7/4 = 0 (4,3,2,1))~",
        R"~((6,47) value-display 7/4 = 0 (6,3,2,1))~",
        R"~((6,48) value-display 7/4 = 0 (8,3,2,1))~",
        R"~((6,49) value-display 7/4 = 0 (7,2,2,1))~",
        R"~((6,50) value-display 5/0 = 0 (7,1,2,1))~",
        R"~((6,51) text "none" (7,10,3,1) colour 2 status -1)~",
    }},
    {{
        R"~((6,60) window "Kalvoro" (10,10,10,2) type 1 hidden)~",
        R"~(- text "Working; Please wait..." (1,1,8,1) colour 7)~",
    }},
    {{
        R"~((6,70) window "Kalvoro" (10,10,10,2) type 1 hidden)~",
        R"~(- text "Input omega step size:" (1,1,6,1) colour 7)~",
        R"~((6,71) value-field 6/4 = 0.02 (7,1,2,1))~",
        R"~((6,72) button "Ok" (4,0,2,1) code 672)~",
    }},
    {{
        R"~((8,10) window "KALVORO" (10,12,10,6) type 1 hidden)~",
        R"~(- text "No parameter file has been opened." (0,4,10,1) colour 2 align 0)~",
        R"~(- text "Select action!" (0,3,10,1) colour 2 align 0)~",
        R"~((8,11) button "Open File" (1,1,3,1) code 811)~",
        R"~((8,12) button "Exit" (7,1,2,1) code 812)~",
    }},
};

// The fixture adds nothing to GuiTest; it only names the suite.
class GuiTables : public GuiTest {};

// Compares the lists up to the longer of the two, showing "(nothing)" on the shorter side. An
// extra or missing widget is then reported at its index and every later line is still checked.
// want.front() is read for the message, so want must not be empty.
void expect_lines(const std::vector<std::string>& have, const std::vector<std::string>& want) {
  for (std::size_t i = 0; i < want.size() || i < have.size(); ++i) {
    const std::string h = i < have.size() ? have[i] : "(nothing)";
    const std::string w = i < want.size() ? want[i] : "(nothing)";
    EXPECT_EQ(h, w) << "widget " << i << " of " << want.front();
  }
}

// Checks every master window line against its table, then the parts the table cannot hold.
TEST_F(GuiTables, MasterWindowHoldsItsPanelLinesAndMenusInCreationOrder) {
  expect_lines(window_lines(WIDGETS.MASTER_WINDOW), MASTER.lines);
  // Checks that "Exit" is the widget kept at slot (1,1), since END_FIT_SESSION sets the status of
  // this slot.
  EXPECT_EQ(widget(1, 1).label, "Exit");
  const Widget* bar = nullptr;
  // If there were more than one status bar, the last one in creation order would be kept.
  for (const Widget& w : platform::widgets())
    if (w.kind == Kind::STATUS_BAR) bar = &w;
  // ASSERT stops the test before bar is dereferenced if no status bar exists.
  ASSERT_NE(bar, nullptr);
  // rfind starting at position 0 can only match at the start, so this tests that the text begins
  // with the version.
  EXPECT_EQ(bar->text.rfind("Kalvoro V3.5", 0), 0u);
  // The text must be longer than the version alone, so something follows it past the 12 characters
  // the table shows.
  EXPECT_GT(bar->text.size(), std::string("Kalvoro V3.5").size()) << "the credit follows the version";
}

// Collects the dialogues in creation order and pairs them by position with DIALOGUES.
TEST_F(GuiTables, EveryDialogueHoldsItsTableInCreationOrder) {
  std::vector<int32> dialogues;
  for (const Widget& w : platform::widgets())
    if (w.kind == Kind::DIALOGUE) dialogues.push_back(w.id);
  // ASSERT on the count stops the test before DIALOGUES[i] could be read out of range.
  ASSERT_EQ(dialogues.size(), std::size(DIALOGUES));
  for (std::size_t i = 0; i < dialogues.size(); ++i) expect_lines(window_lines(dialogues[i]), DIALOGUES[i].lines);
}

// Checks that the slots of groups 2, 7, 9 and 10 all hold zero and that window_of is nonzero for
// every widget.
TEST_F(GuiTables, EveryWidgetBelongsToAWindowAndNothingElseIsKept) {
  // Groups 2, 7, 9 and 10 stay empty; nothing is created outside the windows.
  for (int32 g : {2, 7, 9, 10})
    for (int32 j = 1; j <= 100; ++j) EXPECT_EQ(WIDGETS.WIDGET_ID(g, j), 0) << g << "," << j;
  for (const Widget& w : platform::widgets()) EXPECT_NE(platform::window_of(w.id), 0) << w.id;
  // Every code a widget reports, and its origin, is unique but for the pairs meant to share one.
  std::map<int32, int> uses;
  // Widgets with code 0 report nothing and are not counted.
  for (const Widget& w : platform::widgets())
    if (w.code) ++uses[w.code];
  for (const auto& [code, n] : uses)
    EXPECT_EQ(n, code == 106 || code == 108 || code == 433 ? 2 : 1) << "code " << code;
}

}  // namespace
}  // namespace kalvoro::test
