// The real program on damaged copies of the Enraf CAD4, Phillips Febo, Old
// Tarvel and Xcalibur examples that it once misread: each data set is opened
// and exported with "Write Std datafile", and the export read back. Every
// reflection the damage does not touch is exported as the sound file exports
// it (its record and every count, byte for byte); the one it touches is left
// out, and the closing box names its lines and why.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/session_run.h"

namespace kalvoro::testing {
namespace {

const std::string LAYOUTS = std::string(KALVORO_SOURCE_DIR) + "/tests/data/layouts/";

// The reflections of an exported Standard file: each "R" record with the "S"
// records after it, as text.
std::vector<std::string> reflection_blocks(const std::string& text) {
  std::vector<std::string> blocks;
  bool data = false;
  for (const std::string& l : lines_of(text)) {
    if (!data) {
      data = l.rfind("DATA", 0) == 0;
      continue;
    }
    if (l.rfind("R", 0) == 0 || blocks.empty()) blocks.emplace_back();
    blocks.back() += l + "\n";
  }
  return blocks;
}

// Opens the file in the layout and exports its data set. The script names
// the closing box of a sound file; a box of two lines is looked for in the
// transcript, which writes it on one.
std::string export_script(const std::string& file, const std::string& layout, bool asks_step, bool sound) {
  std::string s = "open \"Open Input Data File\" \"" + file + "\"\n" + "toggle \"Input Data file Format\" \"" +
                  layout + "\" on\n" + "press \"Input Data file Format\" \"OK\"\n" + "browse \"layouts.par\"\n";
  if (asks_step) s += "set \"Kalvoro\" \"Input omega step size:\" 0.02\npress \"Kalvoro\" \"Ok\"\n";
  if (sound) s += "expect box \"KALVORO\" \"Data File read in successfully\"\n";
  return s +
         "menu \"File/Write Std datafile\"\n"
         "open \"Create Standard Data File\" \"out\"\n"
         "expect box \"KALVORO\" \"Standard data file written successfully\"\n"
         "menu \"File/Exit\"\n"
         "answer yes\n";
}

struct DamagedCase {
  const char* name;
  const char* example;
  const char* layout;
  bool asks_step;
  std::vector<std::string> (*damage)(std::vector<std::string>);  // of the example's lines
  std::size_t lost;     // the reflection left out (0-based, in the sound export)
  const char* reported;  // what the box names after "Not read: "
};

std::vector<std::string> erase_lines(std::vector<std::string> l, std::size_t at, std::size_t n) {
  l.erase(l.begin() + static_cast<long>(at), l.begin() + static_cast<long>(at + n));
  return l;
}

TEST(DamagedLayoutSessions, TheReflectionsADamageDoesNotTouchAreExportedWhole) {
  const DamagedCase cases[] = {
      // Reflection 2 (lines 19-28) without its records 1 and 2.
      {"CAD4: a reflection without records 1 and 2", "example_cad4.dat", "Enraf CAD4", false,
       [](std::vector<std::string> l) { return erase_lines(l, 18, 2); }, 1,
       "lines 19-26 (a record of a reflection without its record 1); lines 27-36 (reflection flagged X in the file)"},
      // The last reflection (lines 59-68, the "$" at 69) cut after its record 7.
      {"CAD4: the file cut inside its last reflection", "example_cad4.dat", "Enraf CAD4", false,
       [](std::vector<std::string> l) {
         l.resize(65);
         return l;
       },
       4, "lines 29-38 (reflection flagged X in the file); lines 59-65 (the file ends inside the reflection)"},
      // Reflection 2 (line 15, counts 16-19) without its second count group:
      // the next reflection's line is not taken for its counts.
      {"Febo: a count group missing mid-file", "example.feb", "Phillips Febo", true,
       [](std::vector<std::string> l) { return erase_lines(l, 16, 1); }, 1, "lines 15-18 (count group 4 missing)"},
      // Reflection 1's continuation record cut after count 30, and a blank
      // line after the last reflection.
      {"Old Tarvel: a continuation record cut short, a trailing blank line", "example_tarvel.dat", "Old Tarvel", true,
       [](std::vector<std::string> l) {
         l[1].resize(6 + 6 * 9);
         l.push_back("");
         return l;
       },
       0, "lines 1-4 (count record 2 cut short)"},
      // Reflection 1 (lines 12-24) with its fifth "S" record cut after four counts.
      {"Xcalibur: an S record missing its last counts", "example.dca", "Xcalibur", false,
       [](std::vector<std::string> l) {
         l[19].resize(1 + 9 * 4);
         return l;
       },
       0, "lines 12-24 (S record 5 cut short)"},
  };
  for (const DamagedCase& c : cases) {
    SCOPED_TRACE(c.name);
    SessionFolder f;
    f.write("layouts.par", slurp(LAYOUTS + "layouts.par"));
    const std::string sound = slurp(LAYOUTS + c.example);
    f.write("sound.dat", sound);
    std::string bytes;
    for (const std::string& l : c.damage(lines_of(sound))) bytes += l + "\n";
    f.write("damaged.dat", bytes);

    SessionResult r = f.run(export_script("sound.dat", c.layout, c.asks_step, true));
    ASSERT_EQ(r.status, 0) << r.output << r.transcript;
    std::vector<std::string> want = reflection_blocks(f.read("out.rfl"));
    ASSERT_GT(want.size(), c.lost);
    want.erase(want.begin() + static_cast<long>(c.lost));

    std::remove(f.path("out.rfl").c_str());
    r = f.run(export_script("damaged.dat", c.layout, c.asks_step, false));
    ASSERT_EQ(r.status, 0) << r.output << r.transcript;
    const std::string box = std::string("box \"Kalvoro\" \"Error Reading at least 1 reflection in data file  Not read: ") +
                            c.reported + "\"";
    EXPECT_NE(r.transcript.find(box), std::string::npos) << r.transcript;
    EXPECT_EQ(reflection_blocks(f.read("out.rfl")), want);
  }
}

}  // namespace
}  // namespace kalvoro::testing
