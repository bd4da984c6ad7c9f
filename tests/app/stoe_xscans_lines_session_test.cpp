// The real program reading the Stoe and Xscans examples as users meet them:
// each damaged copy (blank, space and tab lines, records past column 100, a
// reflection record in column 1, a missing record, notes between scans,
// count blocks whose first number is no step count) is opened and its data
// set exported with "Write Std datafile". The export must equal, byte for
// byte, the export of the example itself, or of the example without the one
// reflection the damage spoiled, and the box must name the lines reported.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/session_run.h"

namespace kalvoro::testing {
namespace {

const std::string LAYOUTS = std::string(KALVORO_SOURCE_DIR) + "/tests/data/layouts/";

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

// The lines first..last (1-based) taken out.
std::vector<std::string> cut(std::vector<std::string> lines, std::size_t first, std::size_t last) {
  lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(first - 1),
              lines.begin() + static_cast<std::ptrdiff_t>(last));
  return lines;
}

std::vector<std::string> inserted(std::vector<std::string> lines, std::size_t before,
                                  const std::string& text) {
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(before - 1), text);
  return lines;
}

// Opens name in its layout with the layouts' parameter file, exports the
// data set to out.rfl and ends; returns the export ("" when none).
std::string export_of(const SessionFolder& f, const std::string& name, const std::string& layout,
                      SessionResult* result) {
  std::remove(f.path("out.rfl").c_str());
  const SessionResult r = f.run("open \"Open Input Data File\" \"" + name + "\"\n" +
                                "toggle \"Input Data file Format\" \"" + layout + "\" on\n" +
                                "press \"Input Data file Format\" \"OK\"\n"
                                "browse \"layouts.par\"\n"
                                "menu \"File/Write Std datafile\"\n"
                                "open \"Create Standard Data File\" \"out\"\n"
                                "expect box \"KALVORO\" \"Standard data file written successfully\"\n"
                                "menu \"File/Exit\"\n"
                                "answer yes\n");
  *result = r;
  EXPECT_EQ(r.status, 0) << r.output << r.transcript;
  return f.exists("out.rfl") ? f.read("out.rfl") : std::string();
}

// The export with the sequence numbers of its "R" records (columns 2-7)
// blanked, and those numbers.
std::string without_numbers(std::string text, std::string& numbers) {
  for (std::size_t at = 0; at + 7 < text.size(); at = text.find('\n', at) + 1) {
    if (text[at] == 'R') {
      numbers += (numbers.empty() ? "" : " ") + std::to_string(std::stol(text.substr(at + 1, 6)));
      text.replace(at + 1, 6, 6, ' ');
    }
    if (text.find('\n', at) == std::string::npos) break;
  }
  return text;
}

struct DamageCase {
  const char* name;
  std::vector<std::string> damaged;
  std::vector<std::string> reference;  // the file whose export the damaged one's must equal
  const char* numbers;                 // the sequence numbers of the export ("" when the reference's)
  const char* box;                     // the closing box, a line end shown as a blank
};

void check(const char* extension, const char* layout, const std::vector<DamageCase>& cases) {
  SessionFolder f;
  f.write("layouts.par", slurp(LAYOUTS + "layouts.par"));
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.name);
    f.write(std::string("damaged.") + extension, joined(c.damaged));
    f.write(std::string("reference.") + extension, joined(c.reference));
    SessionResult r, reference;
    std::string want_numbers, got_numbers;
    const std::string want = without_numbers(
        export_of(f, std::string("reference.") + extension, layout, &reference), want_numbers);
    ASSERT_NE(want_numbers, "") << reference.transcript;
    EXPECT_EQ(without_numbers(export_of(f, std::string("damaged.") + extension, layout, &r), got_numbers),
              want);
    EXPECT_EQ(got_numbers, *c.numbers ? c.numbers : want_numbers);
    EXPECT_NE(r.transcript.find(std::string("box ") + c.box + " icon 3"), std::string::npos) << r.transcript;
  }
}

const char* const READ_OK = "\"KALVORO\" \"Data File read in successfully\"";

// The Stoe example: header lines 1-5, seven reflections of five lines each
// (6-10, 11-15, ..., 36-40), the end record on line 41.
TEST(StoeXscansLinesSession, StoeExampleUnderDamage) {
  const std::vector<std::string> example = lines_of(slurp(LAYOUTS + "example.d00"));
  ASSERT_EQ(example.size(), 41u);
  std::vector<std::string> p72_all = example, p72_first = example, wide = example, column_one = example;
  for (std::string& l : p72_all)
    if (l.rfind("P71 ", 0) == 0) l.replace(0, 3, "P72");
  p72_first[6].replace(0, 3, "P72");
  // Phi of the fourth reflection (2 1 0) in columns 98-106, and the last
  // count of its second count record in columns 99-102.
  wide[20].replace(wide[20].rfind(' '), 1, std::string(10, ' '));
  const std::size_t last_blank = wide[22].rfind(' ');
  wide[22].insert(last_blank, std::string(97 - last_blank, ' '));
  column_one[20].erase(0, column_one[20].find_first_not_of(' '));
  const std::vector<DamageCase> cases = {
      {"every block begins with one more than its counts", p72_all, example, "", READ_OK},
      // The lost scan keeps its place: the others keep their numbers.
      {"the first block alone does", p72_first, cut(example, 6, 10), "2 3 4 5 6 7",
       "\"Kalvoro\" \"Error Reading at least 1 reflection in data file  Not read: lines 6-10 (scan cut "
       "short: 71 "
       "of its 72 counts)\""},
      {"blank, space and tab lines",
       inserted(inserted(inserted(inserted(example, 42, ""), 13, "\t"), 11, "   "), 6, ""), example, "",
       READ_OK},
      {"records past column 100", wide, example, "", READ_OK},
      {"a reflection record in column 1", column_one, example, "", READ_OK},
      {"a missing reflection record", cut(example, 11, 11), cut(example, 11, 15), "",
       "\"Kalvoro\" \"Error Reading at least 1 reflection in data file  Not read: lines 11-14 (count record "
       "without "
       "its reflection record)\""},
  };
  ASSERT_GT(wide[20].size(), 100u);
  ASSERT_GT(wide[22].size(), 100u);
  check("d00", "Stoe", cases);
}

// The Xscans example: header lines 1-7, seven scans of three or four lines
// (8-10, 11-13, 14-16, 17-20, 21-23, 24-26, 27-29).
TEST(StoeXscansLinesSession, XscansExampleUnderDamage) {
  const std::vector<std::string> example = lines_of(slurp(LAYOUTS + "example.p4t"));
  ASSERT_EQ(example.size(), 29u);
  ASSERT_EQ(example[10].substr(0, 7), "     -2");
  const std::vector<DamageCase> cases = {
      {"blank, space and tab lines", inserted(inserted(inserted(example, 30, ""), 12, " \t"), 8, ""), example,
       "", READ_OK},
      {"a note between scans", inserted(example, 14, " ---- remeasured ----"), example, "",
       "\"KALVORO\" \"Data File read in successfully Passed over, nothing lost: line 14 (text "
       "between "
       "scans)\""},
      {"a missing scan record", cut(example, 11, 11), cut(example, 11, 13), "",
       "\"Kalvoro\" \"Error Reading at least 1 reflection in data file  Not read: lines 11-12 (counts "
       "without their "
       "scan record)\""},
  };
  check("p4t", "Xscans", cases);
}

}  // namespace
}  // namespace kalvoro::testing
