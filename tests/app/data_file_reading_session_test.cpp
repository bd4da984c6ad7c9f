// The real program reading data files that it once misread, each run as a
// session and its data set exported with "Write Std datafile"; the exported
// file is read back by the reader below (columns of the Standard layout, none
// of the program's code):
// - Xscans scan records with a sequence number filling column 2 (" 100000",
//   a standard's " -10001") or a tab before them, and Stoe reflection records
//   led by a tab, are read; one that still cannot be read is reported;
// - a Stoe scan cut short by the end of the file is reported, not taken;
// - a file that yields no reflection is refused, and another chosen;
// - a UTF-8 byte-order mark before a file changes nothing;
// - a title cut to its field's width keeps whole UTF-8 characters.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/session_run.h"
#include "app/std_file_read.h"

namespace kalvoro::testing {
namespace {

const std::string LAYOUTS = std::string(KALVORO_SOURCE_DIR) + "/tests/data/layouts/";
const std::string BOM = "\xEF\xBB\xBF";
const std::string READ_OK = "expect box \"KALVORO\" \"Data File read in successfully\"\n";
// The box of a file read in part: the lines not read follow its first line
// (in the transcript after a blank), so it is looked for in the transcript.
const std::string ONE_LOST = "box \"Kalvoro\" \"Error Reading at least 1 reflection in data file  Not read: ";
const std::string NO_REFLECTION = "No reflection could be read from the data file in this format";


// --- Sessions --------------------------------------------------------------------

// Choosing the data file and its layout (and the parameter file when it is
// asked for), then the omega step where the layout carries none.
std::string open_items(const std::string& file, const std::string& layout, const std::string& par,
                       bool asks_step = false) {
  std::string s = "open \"Open Input Data File\" \"" + file + "\"\n" + "toggle \"Input Data file Format\" \"" +
                  layout + "\" on\n" + "press \"Input Data file Format\" \"OK\"\n";
  if (!par.empty()) s += "browse \"" + par + "\"\n";
  if (asks_step) s += "set \"Kalvoro\" \"Input omega step size:\" 0.02\npress \"Kalvoro\" \"Ok\"\n";
  return s;
}

// Runs the script, which exports the data set to out.rfl, and reads that back.
StdFile exported(const SessionFolder& f, const std::string& script, SessionResult* result = nullptr) {
  std::remove(f.path("out.rfl").c_str());
  const SessionResult r = f.run(script);
  if (result) *result = r;
  EXPECT_EQ(r.status, 0) << r.output << r.transcript;
  const StdFile file = read_standard(f.read("out.rfl"));
  EXPECT_EQ(file.fault, "") << f.read("out.rfl");
  return file;
}

int occurrences(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// --- Xscans files written here ----------------------------------------------------

// A count in the layout's code: base-52 letters ("A".."Z", "a".."z") for
// count / 42, then the terminal symbol of count mod 42.
std::string xscans_code(long count) {
  static const std::string terminals = "0123456789`~!@#$%^&*()-_=+|\\[{]};:'\",<.>/?";
  std::string letters;
  for (long v = count / 42; v > 0; v /= 52) {
    const long d = v % 52;
    letters.insert(letters.begin(), static_cast<char>(d < 26 ? 'A' + d : 'a' + d - 26));
  }
  return letters + terminals[static_cast<std::size_t>(count % 42)];
}

// Ten counts of a peak over a background of 20 + seq mod 7.
std::vector<long> xscans_counts(long seq) {
  const long peak[10] = {0, 3, 40, 310, 1250, 1890, 720, 95, 8, 1};
  std::vector<long> c;
  for (long p : peak) c.push_back(20 + seq % 7 + p);
  return c;
}

// (1X,I6,3I4,4F8.2,F5.2,F8.2): sequence number, H K L, 2theta, omega, phi,
// chi, width, speed; then its counts on one record.
std::vector<std::string> xscans_scan(long seq, int h, int k, int l) {
  char rec[80];
  std::snprintf(rec, sizeof rec, " %6ld%4d%4d%4d%8.2f%8.2f%8.2f%8.2f%5.2f%8.2f", seq, h, k, l, 20.0, 10.5, 30.0, 45.0,
                1.80, 4.0);
  std::string counts;
  for (long c : xscans_counts(seq < 0 ? -seq : seq)) counts += xscans_code(c);
  return {rec, counts};
}

std::string xscans_file(const std::vector<std::vector<std::string>>& scans) {
  // CHECKR (6X,I4,I6,22X,I3): one standard every 50, 10 steps; SOURCE
  // (24X,F7.5,3X,F7.5); CHECKN (6X,I6,3I4): standard 1 is 2 0 0; DETECT
  // (46X,F6.3).
  std::string text = "TITLE Xscans scans with wide sequence numbers\n"
                     "CHECKR   1    50" + std::string(22, ' ') + " 10\n" +
                     "SOURCE" + std::string(18, ' ') + "0.70930   0.71359\n" +
                     "CHECKN     1   2   0   0\n"
                     "DETECT" + std::string(40, ' ') + "15.200\n" +
                     "DATA\n";
  for (const auto& scan : scans)
    for (const std::string& line : scan) text += line + "\n";
  return text;
}

// A record's leading blanks replaced by one tab, as an editor does.
std::string tab_led(const std::string& record) { return "\t" + record.substr(record.find_first_not_of(' ')); }

TEST(DataFileReadingSession, XscansRecordsWithWideNumbersOrALeadingTabAreRead) {
  SessionFolder f;
  for (const char* name : {"layouts.par"}) f.write(name, slurp(LAYOUTS + name));
  std::vector<std::string> tabbed = xscans_scan(4, 0, 0, 2);
  tabbed[0] = tab_led(tabbed[0]);
  f.write("wide.p4t", xscans_file({xscans_scan(1, 1, 1, 0), xscans_scan(-10001, 2, 0, 0),
                                   xscans_scan(100000, 0, 2, 0), tabbed}));
  SessionResult r;
  const StdFile out = exported(f, open_items("wide.p4t", "Xscans", "layouts.par") + READ_OK + EXPORT_AND_EXIT, &r);
  EXPECT_EQ(occurrences(r.transcript, ONE_LOST), 0) << r.transcript;
  ASSERT_EQ(out.reflections.size(), 4u);
  const struct {
    long iseq;
    long hkl[3];
    char type;
  } want[] = {{1, {1, 1, 0}, 'N'}, {10001, {2, 0, 0}, 'I'}, {100000, {0, 2, 0}, 'N'}, {4, {0, 0, 2}, 'N'}};
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const StdReflection& x = out.reflections[i];
    EXPECT_EQ(x.iseq, want[i].iseq);
    for (int j = 0; j < 3; ++j) EXPECT_EQ(x.hkl[j], want[i].hkl[j]);
    EXPECT_EQ(x.type, want[i].type);
    // 2theta 20, omega 10.5 from the file is 0.5 from the bisecting position;
    // chi and phi stand in the file as phi, chi.
    EXPECT_DOUBLE_EQ(x.angles[0], 20.0);
    EXPECT_DOUBLE_EQ(x.angles[1], 0.5);
    EXPECT_DOUBLE_EQ(x.angles[2], 45.0);
    EXPECT_DOUBLE_EQ(x.angles[3], 30.0);
    EXPECT_DOUBLE_EQ(x.step, 0.2);  // 1.80 degrees over 9 intervals
    EXPECT_EQ(x.counts, xscans_counts(want[i].iseq));
  }
}

// A record that begins as a reflection may but cannot be read is reported
// once, in the box the layouts already have, and the others are read.
TEST(DataFileReadingSession, ARecordThatStillCannotBeReadIsReportedOnce) {
  SessionFolder f;
  for (const char* name : {"layouts.par", "example.d00"}) f.write(name, slurp(LAYOUTS + name));
  std::vector<std::string> spoiled = xscans_scan(-10001, 2, 0, 0);
  spoiled[0][4] = 'x';  // " -10x01"
  std::vector<std::string> tabbed = xscans_scan(7, 0, 0, 2);
  tabbed[0] = tab_led(tabbed[0]);
  tabbed[0][5] = 'y';  // "\t7   y   0   2": a letter in H
  f.write("spoiled.p4t",
          xscans_file({xscans_scan(1, 1, 1, 0), spoiled, xscans_scan(100000, 0, 2, 0), tabbed, xscans_scan(9, 1, 0, 1)}));
  std::string stoe = slurp(LAYOUTS + "example.d00");
  const std::string third = "    2   0   0   0  0.00  0.00 0 0   71";
  const std::size_t at = stoe.find(third);
  ASSERT_NE(at, std::string::npos);
  stoe.replace(at, third.size(), "\t2   0   0   0  0.00  0.0x 0 0   71");
  f.write("spoiled.d00", stoe);

  const struct {
    const char* file;
    const char* layout;
    std::vector<long> iseqs;
  } cases[] = {{"spoiled.p4t", "Xscans", {1, 100000, 9}}, {"spoiled.d00", "Stoe", {1, 2, 3, 4, 5, 6}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    SessionResult r;
    const StdFile out = exported(f,
                                 open_items(c.file, c.layout, "layouts.par") + EXPORT_AND_EXIT,
                                 &r);
    EXPECT_EQ(occurrences(r.transcript, ONE_LOST), 1) << r.transcript;
    EXPECT_EQ(occurrences(r.transcript, "Data File read in successfully"), 0) << r.transcript;
    std::vector<long> iseqs;
    for (const StdReflection& x : out.reflections) iseqs.push_back(x.iseq);
    EXPECT_EQ(iseqs, c.iseqs);
  }
}

// The Stoe example with the leading blanks of its third reflection record
// turned into a tab is the same data set.
TEST(DataFileReadingSession, StoeRecordLedByATabIsRead) {
  SessionFolder f;
  f.write("layouts.par", slurp(LAYOUTS + "layouts.par"));
  const std::string original = slurp(LAYOUTS + "example.d00");
  std::string tabbed = original;
  const std::string third = "\n    2   0   0   0  0.00";
  const std::size_t at = tabbed.find(third);
  ASSERT_NE(at, std::string::npos);
  tabbed.replace(at + 1, 4, "\t");
  f.write("plain.d00", original);
  f.write("tabbed.d00", tabbed);
  const std::string script = READ_OK + EXPORT_AND_EXIT;
  exported(f, open_items("plain.d00", "Stoe", "layouts.par") + script);
  const std::string want = f.read("out.rfl");
  const StdFile out = exported(f, open_items("tabbed.d00", "Stoe", "layouts.par") + script);
  EXPECT_EQ(out.reflections.size(), 7u);
  EXPECT_EQ(f.read("out.rfl"), want);
}

// The Stoe example cut after two of the four count records of its last
// reflection (71 steps), with no end record: that scan is not taken for a
// whole one of 46 steps; the box says a reflection was lost, and the six
// before it are exported as from the whole file.
TEST(DataFileReadingSession, StoeScanCutByTheEndOfTheFileIsReportedNotTaken) {
  SessionFolder f;
  f.write("layouts.par", slurp(LAYOUTS + "layouts.par"));
  const std::string whole_file = slurp(LAYOUTS + "example.d00");
  const std::vector<std::string> lines = lines_of(whole_file);
  ASSERT_EQ(lines.size(), 41u);
  std::string cut;
  for (std::size_t i = 0; i < 38; ++i) cut += lines[i] + "\n";
  f.write("whole.d00", whole_file);
  f.write("cut.d00", cut);
  const StdFile all = exported(f, open_items("whole.d00", "Stoe", "layouts.par") + READ_OK + EXPORT_AND_EXIT);
  ASSERT_EQ(all.reflections.size(), 7u);
  SessionResult r;
  const StdFile out = exported(
      f, open_items("cut.d00", "Stoe", "layouts.par") + EXPORT_AND_EXIT,
      &r);
  EXPECT_EQ(occurrences(r.transcript, ONE_LOST), 1) << r.transcript;
  ASSERT_EQ(out.reflections.size(), 6u);
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(out.reflections[i].iseq, all.reflections[i].iseq);
    EXPECT_EQ(out.reflections[i].counts, all.reflections[i].counts);
  }
  for (const StdReflection& x : out.reflections) EXPECT_EQ(x.nsteps, 71);
}

// An empty Old Tarvel file at start-up, and the Stoe example opened as a
// Standard file in "Open data file": each is refused in a box that says why
// (no "read in successfully", no "End of File", no question for the omega
// step of an empty file) and the user chooses again; nothing of the refused
// file reaches the export.
TEST(DataFileReadingSession, FileWithoutReflectionsIsRefusedAndChosenAgain) {
  SessionFolder f;
  for (const char* name : {"layouts.par", "example_tarvel.dat", "example.d00"}) f.write(name, slurp(LAYOUTS + name));
  f.write("empty.dat", "");
  const std::string empty = "expect box \"Kalvoro\" \"The data file is empty\"\n";
  // The Stoe file's lines are no records of the Standard layout: the box
  // names them (its lines follow its first, after a blank in the transcript).
  const std::string refused = "box \"Kalvoro\" \"" + NO_REFLECTION + " Not read: lines 6-41 (no record of the layout)\"";

  SessionResult r;
  StdFile out = exported(f,
                         open_items("empty.dat", "Old Tarvel", "layouts.par") + empty +
                             open_items("example_tarvel.dat", "Old Tarvel", "", true) + READ_OK + EXPORT_AND_EXIT,
                         &r);
  EXPECT_EQ(out.reflections.size(), 4u);
  EXPECT_EQ(out.title.substr(0, 28), "Data from example_tarvel.dat");
  // "End of File" only where the export has read the data set to its end.
  EXPECT_EQ(occurrences(r.transcript, "End of File"), 1) << r.transcript;
  EXPECT_EQ(occurrences(r.transcript, "Data File read in successfully"), 1) << r.transcript;

  // After the refusal the Stoe data set in use before is exported, and the
  // same file chosen again in its own layout is read.
  out = exported(f,
                 open_items("example.d00", "Stoe", "layouts.par") + READ_OK + "menu \"File/Open data file\"\n" +
                     open_items("example.d00", "Standard", "layouts.par") +
                     "open \"Open Input Data File\" cancel\n" + EXPORT_AND_EXIT,
                 &r);
  EXPECT_EQ(occurrences(r.transcript, refused), 1) << r.transcript;
  EXPECT_EQ(out.reflections.size(), 7u);
  EXPECT_EQ(occurrences(r.transcript, "End of File"), 1) << r.transcript;
  const std::string stoe_export = f.read("out.rfl");
  out = exported(f,
                 open_items("example.d00", "Standard", "layouts.par") + open_items("example.d00", "Stoe", "") +
                     READ_OK + EXPORT_AND_EXIT,
                 &r);
  EXPECT_EQ(occurrences(r.transcript, refused), 1) << r.transcript;
  EXPECT_EQ(f.read("out.rfl"), stoe_export);
}

// A UTF-8 byte-order mark before the data file (CAD4, Old Tarvel, Stoe,
// Standard) or before the parameter file gives the same data set as the
// file without it.
TEST(DataFileReadingSession, ByteOrderMarkChangesNothing) {
  SessionFolder f;
  const struct {
    const char* file;
    const char* layout;
    const char* par;
    bool asks_step;
    bool mark_on_par;
  } cases[] = {
      {"example_cad4.dat", "Enraf CAD4", "layouts.par", false, false},
      {"example_tarvel.dat", "Old Tarvel", "layouts.par", true, false},
      {"example.d00", "Stoe", "layouts.par", false, false},
      {"alanine.rfl", "Standard", "alanine.par", false, false},
      {"example_cad4.dat", "Enraf CAD4", "layouts.par", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.mark_on_par ? " (mark on the parameter file)" : ""));
    const std::string dir = std::string(c.file) == "alanine.rfl" ? std::string(KALVORO_SOURCE_DIR) + "/examples/" : LAYOUTS;
    const std::string data = slurp(dir + c.file), par = slurp(dir + c.par);
    // The parameter file's first line a keyword, which the mark would hide.
    std::string par_keys;
    for (const std::string& l : lines_of(par))
      if (!l.empty() && l[0] != '!') par_keys += l + "\n";
    f.write("plain.par", par_keys);
    f.write("marked.par", BOM + par_keys);
    const std::string ext = std::string(c.file).substr(std::string(c.file).find('.'));
    f.write("plain" + ext, data);
    f.write("marked" + ext, c.mark_on_par ? data : BOM + data);
    const std::string script_end = READ_OK + EXPORT_AND_EXIT;
    const StdFile plain = exported(f, open_items("plain" + ext, c.layout, "plain.par", c.asks_step) + script_end);
    const std::string want = f.read("out.rfl");
    const StdFile marked = exported(
        f, open_items("marked" + ext, c.layout, c.mark_on_par ? "marked.par" : "plain.par", c.asks_step) + script_end);
    EXPECT_GT(plain.reflections.size(), 3u);
    EXPECT_EQ(marked.reflections.size(), plain.reflections.size());
    // The Old Tarvel title is made from the file's name: the header differs.
    const std::string got = f.read("out.rfl");
    if (std::string(c.layout) == "Old Tarvel") {
      EXPECT_EQ(got.substr(got.find("\nDATA")), want.substr(want.find("\nDATA")));
    } else {
      EXPECT_EQ(got, want);
    }
  }
}

// A title cut to its field is cut before a UTF-8 character that would not
// fit whole: the Old Tarvel title from a file name of 49 letters and an "é"
// (its 50th and 51st bytes), a Stoe "TITL" of 59 letters and an "é" (columns
// 64 and 65), a CAD4 title of 27 letters and an "é" (columns 36 and 37).
TEST(DataFileReadingSession, TitlesAreNotCutInsideAUtf8Character) {
  SessionFolder f;
  f.write("layouts.par", slurp(LAYOUTS + "layouts.par"));
  const std::string e_acute = "\xC3\xA9";
  const std::string tarvel_name = std::string(49, 'a') + e_acute + ".dat";
  f.write(tarvel_name, slurp(LAYOUTS + "example_tarvel.dat"));
  std::string stoe = slurp(LAYOUTS + "example.d00");
  stoe.replace(0, stoe.find('\n'), "TITL" + std::string(59, 'S') + e_acute + " more");
  f.write("title.d00", stoe);
  std::string cad4 = slurp(LAYOUTS + "example_cad4.dat");
  cad4.replace(8, 28, std::string(27, 'c') + e_acute);
  f.write("title.dat", cad4);

  const struct {
    std::string file;
    const char* layout;
    bool asks_step;
    std::string title;
  } cases[] = {
      {tarvel_name, "Old Tarvel", true, "Data from " + std::string(49, 'a')},
      {"title.d00", "Stoe", false, std::string(59, 'S')},
      {"title.dat", "Enraf CAD4", false, std::string(27, 'c')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.layout);
    const StdFile out = exported(f, open_items(c.file, c.layout, "layouts.par", c.asks_step) + READ_OK +
                                        "expect text widget 1 41 \"" + c.title + "\"\n" + EXPORT_AND_EXIT);
    EXPECT_TRUE(whole_utf8(out.title)) << out.title;
    EXPECT_EQ(out.title.substr(0, out.title.find_last_not_of(' ') + 1), c.title);
    EXPECT_FALSE(out.reflections.empty());
  }
}

}  // namespace
}  // namespace kalvoro::testing
