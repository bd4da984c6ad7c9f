// The real program on damaged files, one session each: every reader (the
// seven data-file layouts, the parameter file, the defaults file beside the
// program, the session script) given an empty, truncated, binary, huge or
// wrong-layout file. Whatever it is given, the program ends with a status of
// its own (0, or 1 for a fatal error with its message shown), never with a
// crash; the files it read are unchanged and the defaults file it rewrites
// at every end is whole.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdint>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "app/session_run.h"
#include "app/std_file_read.h"

namespace kalvoro::testing {
namespace {

const std::string SOURCE = KALVORO_SOURCE_DIR;
const std::string LAYOUTS = SOURCE + "/tests/data/layouts/";
const std::string EXAMPLES = SOURCE + "/examples/";

// --- The damages ---------------------------------------------------------------

// Seeded bytes of every value, NUL and line ends among them.
std::string binary_bytes(std::size_t n) {
  std::string out(n, '\0');
  std::uint32_t x = 2463534242u;
  for (char& c : out) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x & 0xff);
  }
  return out;
}

// The first two fifths of the file, cut inside a line.
std::string truncated(const std::string& good) {
  std::size_t cut = good.size() * 2 / 5;
  while (cut > 0 && (good[cut] == '\n' || good[cut - 1] == '\n')) --cut;
  return good.substr(0, cut);
}

// A line of 100,000 digits and blanks put in the middle of the file.
std::string long_line(const std::string& good) {
  std::string line;
  for (int i = 0; i < 100000; ++i) line += (i % 11 == 10) ? ' ' : static_cast<char>('0' + i % 10);
  std::size_t at = good.find('\n', good.size() / 2);
  at = at == std::string::npos ? good.size() : at + 1;
  return good.substr(0, at) + line + "\n" + good.substr(at);
}

// A Standard file whose first reflection has 600 steps, 100 more than a scan holds.
std::string standard_600_steps(const std::string& good) {
  const std::size_t r = good.find("\nR ");
  std::string out = good.substr(0, r + 1);
  std::string rec = good.substr(r + 1, good.find('\n', r + 1) - r - 1);
  rec.replace(69, 4, " 600");  // NSTEPS in columns 70-73
  out += rec + "\n";
  for (int line = 0; line < 60; ++line) {
    out += "S";
    for (int k = 0; k < 10; ++k) out += "     123";
    out += "\n";
  }
  // The rest of the file from the next reflection on.
  out += good.substr(good.find("\nR ", r + 1) + 1);
  return out;
}

// --- The sessions ----------------------------------------------------------------

struct Layout {
  const char* file;    // in tests/data/layouts/, or examples/ for the Standard file
  const char* toggle;  // the layout's toggle in "Input Data file Format"
  const char* par;     // its parameter file
  bool asks_step;      // the layout carries no omega step: the program asks for it first
};
const Layout LAYOUT_FILES[] = {
    {"alanine.rfl", "Standard", "alanine.par", false},
    {"example_cad4.dat", "Enraf CAD4", "layouts.par", false},
    {"example.feb", "Phillips Febo", "layouts.par", true},
    {"example_tarvel.dat", "Old Tarvel", "layouts.par", true},
    {"example.d00", "Stoe", "layouts.par", false},
    {"example.dca", "Xcalibur", "layouts.par", false},
    {"example.p4t", "Xscans", "layouts.par", false},
};

std::string source_of(const std::string& name) {
  const std::string in_layouts = slurp(LAYOUTS + name);
  return in_layouts.empty() ? slurp(EXAMPLES + name) : in_layouts;
}

// Opens the data file in the layout with its parameter file (answering the
// omega step question where the layout asks it), and leaves at the program's
// next wait: the main window after the data set was read. A fatal end
// before leaves the "end" unused, which is no fault of the script.
std::string open_script(const std::string& data, const std::string& toggle, const std::string& par,
                        bool asks_step = false) {
  return "open \"Open Input Data File\" \"" + data + "\"\n" +
         "toggle \"Input Data file Format\" \"" + toggle + "\" on\n" +
         "press \"Input Data file Format\" \"OK\"\n" +
         "browse \"" + par + "\" title \"Open Instrument Parameter File\"\n" +
         (asks_step ? "set \"Kalvoro\" \"Input omega step size:\" 0.02\npress \"Kalvoro\" \"Ok\"\n" : "") +
         "end\n";
}

// The transcript's record of the program end.
std::string end_line_of(const std::string& transcript) {
  std::string found;
  for (const std::string& l : lines_of(transcript))
    if (l.rfind("end ", 0) == 0) found = l;
  return found;
}

// Checks what every session must show, whatever it was given.
void expect_sound_end(const SessionFolder& f, const SessionResult& r, const std::vector<std::string>& inputs,
                      const std::vector<std::string>& before) {
  // The program's own end: 0, or 1 with the message it showed.
  ASSERT_TRUE(r.status == 0 || r.status == 1) << "exit status " << r.status << "\n" << r.output << r.transcript;
  const std::string end = end_line_of(r.transcript);
  ASSERT_EQ(end.rfind("end " + std::to_string(r.status), 0), 0u) << r.transcript;
  if (r.status == 1) {
    static const std::regex with_message("end 1 \"[^\"]*[A-Za-z][^\"]*\"");
    EXPECT_TRUE(std::regex_match(end, with_message)) << "a fatal end without a message: " << end;
  }
  for (std::size_t i = 0; i < inputs.size(); ++i)
    EXPECT_TRUE(f.read(inputs[i]) == before[i]) << inputs[i] << " was changed";
  // The defaults file is rewritten at every end: whole, in its own layout.
  const std::string defaults = f.read(DEFAULTS_FILE);
  static const std::regex whole(
      " *This is the configuration file for Kalvoro\r\n *Created on: [^\r\n]*\r\nIN_DIR: [^\r\n]*\r\n"
      "FORMATS: +[0-9]+ +[0-9]+\r\n");
  EXPECT_TRUE(std::regex_match(defaults, whole)) << "defaults file:\n" << defaults;
}

struct Damage {
  const char* name;
  std::function<std::string(const std::string&)> make;
};
const Damage DAMAGES[] = {
    {"empty", [](const std::string&) { return std::string(); }},
    {"truncated", truncated},
    {"binary", [](const std::string&) { return binary_bytes(4000); }},
    {"long line", long_line},
};

// A data file the program refuses (empty, a header it cannot read, no
// reflection in it) is refused in a box and the program asks for a data file
// again.
bool refused(const SessionResult& r) {
  for (const char* why : {"No reflection could be read from the data file in this format", "The data file is empty",
                          "Error Reading File Header"})
    if (r.transcript.find(why) != std::string::npos) return true;
  return false;
}

// Runs one session on the files (name, bytes) and checks its end. When the
// data file is refused and scripts for that are given, the session is run
// again with the first of them that fits the program's course.
SessionResult run_case(const std::vector<std::pair<std::string, std::string>>& files, const std::string& script,
                       const std::vector<std::string>& when_refused = {}, SessionFolder* folder = nullptr) {
  // A folder of its own is made only when none is given: it would be made
  // anew under the same name, the given one's files gone.
  std::optional<SessionFolder> own;
  if (!folder) own.emplace();
  SessionFolder& f = folder ? *folder : *own;
  std::vector<std::string> names, before;
  for (const auto& [name, bytes] : files) {
    f.write(name, bytes);
    names.push_back(name);
    before.push_back(bytes);
  }
  SessionResult r = f.run(script);
  if (!when_refused.empty() && refused(r)) {
    for (const std::string& again : when_refused) {
      r = f.run(again);
      if (r.status == 0) break;
    }
    EXPECT_EQ(r.status, 0) << r.transcript;
    EXPECT_NE(r.transcript.find("end 0 \" END OF PROGRAM\""), std::string::npos) << r.transcript;
  }
  expect_sound_end(f, r, names, before);
  return r;
}

const std::string EXPORT =
    "menu \"File/Write Std datafile\"\n"
    "open \"Create Standard Data File\" \"out.rfl\"\n"
    "expect box \"KALVORO\" \"Standard data file written successfully\"\n";

// Opening a data file in its layout and exporting what was read, then "end"
// at the next wait (or the program ends on it); when it is refused, the
// open-file dialogue shown next is cancelled, which ends the program (an
// empty file is refused before the omega step is asked for).
SessionResult run_data_case(const std::vector<std::pair<std::string, std::string>>& files, const Layout& l,
                            SessionFolder& f) {
  const std::string end = "end\n", cancel = "open \"Open Input Data File\" cancel\n";
  const auto opening = [&](bool step) {
    const std::string s = open_script(l.file, l.toggle, l.par, step);
    return s.substr(0, s.size() - end.size());
  };
  std::vector<std::string> when_refused = {opening(l.asks_step) + cancel};
  if (l.asks_step) when_refused.push_back(opening(false) + cancel);
  std::remove(f.path("out.rfl").c_str());
  return run_case(files, opening(l.asks_step) + EXPORT + end, when_refused, &f);
}

// The reflections of an exported data set, without the sequence numbers
// (which some layouts count, so that they move up behind a lost one).
std::vector<std::string> exported(const SessionFolder& f) {
  std::vector<std::string> out;
  for (const StdReflection& r : read_standard(f.read("out.rfl")).reflections) {
    std::string s = std::to_string(r.hkl[0]) + " " + std::to_string(r.hkl[1]) + " " + std::to_string(r.hkl[2]);
    for (double a : r.angles) s += " " + std::to_string(a);
    s += " " + std::to_string(r.nsteps) + " " + std::to_string(r.step) + " " + std::to_string(r.time_factor);
    for (long c : r.counts) s += " " + std::to_string(c);
    out.push_back(s);
  }
  return out;
}

// True when every reflection of part stands in whole, in the same order.
bool read_right(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
  std::size_t at = 0;
  for (const std::string& r : part) {
    while (at < whole.size() && whole[at] != r) ++at;
    if (at++ >= whole.size()) return false;
  }
  return true;
}

// Every layout's example given damaged: whatever it is given, the program
// ends in order and changes no file it read. A file cut to its first two
// fifths, one with a line of 100,000 characters put in its middle, a
// Standard file whose first reflection has 600 steps: the sound reflections
// are read, each as in the whole file (the reflection the damage hits at
// most is lost). An empty file, another layout's file and the parameter
// file are refused.
TEST(BadInput, DamagedDataFilesInEveryLayout) {
  for (const Layout& l : LAYOUT_FILES) {
    const std::string good = source_of(l.file);
    SessionFolder f;
    run_data_case({{l.file, good}, {l.par, source_of(l.par)}}, l, f);
    const std::vector<std::string> whole = exported(f);
    ASSERT_GE(whole.size(), 4u) << l.toggle;
    struct Variant {
      std::string what, bytes;
      std::size_t at_least;  // reflections read at least; 0: the file is refused
    };
    std::vector<Variant> variants = {
        {"empty", "", 0},
        // Two fifths of a file of four reflections still hold the first whole.
        {"truncated", truncated(good), std::max<std::size_t>(1, whole.size() * 2 / 5 - 1)},
        {"binary", binary_bytes(4000), 0},
        {"long line", long_line(good), whole.size() - 1},
        // Another layout's file, and the parameter file given as the data file.
        {"wrong layout", source_of(&l == &LAYOUT_FILES[0] ? "example.d00" : "alanine.rfl"), 0},
        {"parameter file", source_of(l.par), 0},
    };
    if (&l == &LAYOUT_FILES[0]) variants.push_back({"600 steps", standard_600_steps(good), whole.size() - 1});
    for (const Variant& v : variants) {
      SCOPED_TRACE(std::string(l.toggle) + ", " + v.what);
      const SessionResult r = run_data_case({{l.file, v.bytes}, {l.par, source_of(l.par)}}, l, f);
      if (v.what == "binary") continue;  // whatever comes of it, the end is sound
      if (v.at_least == 0) {
        EXPECT_TRUE(refused(r)) << r.transcript;
        continue;
      }
      const std::vector<std::string> part = exported(f);
      EXPECT_GE(part.size(), v.at_least) << r.transcript;
      EXPECT_TRUE(read_right(part, whole)) << r.transcript;
    }
  }
}

TEST(BadInput, DamagedParameterFiles) {
  const std::string good = source_of("alanine.par");
  std::vector<std::pair<std::string, std::string>> variants;
  for (const Damage& d : DAMAGES) variants.emplace_back(d.name, d.make(good));
  variants.emplace_back("wrong layout", source_of("example.d00"));
  for (const auto& [what, bytes] : variants) {
    SCOPED_TRACE(what);
    const SessionResult r = run_case({{"alanine.rfl", source_of("alanine.rfl")}, {"alanine.par", bytes}},
                                     open_script("alanine.rfl", "Standard", "alanine.par"));
    // Without a readable parameter file nothing can be reduced: a fatal end.
    if (std::string(what) != "long line") {
      EXPECT_EQ(r.status, 1) << r.transcript;
    }
  }
}

TEST(BadInput, DamagedDefaultsFileIsReadAndWrittenWhole) {
  const std::string good =
      " This is the configuration file for Kalvoro\r\n Created on: Thu Dec 17 03:25:48 2026\r\n"
      "IN_DIR: /home/xtal/run5/\r\nFORMATS:     1    3\r\n";
  for (const Damage& d : DAMAGES) {
    SCOPED_TRACE(d.name);
    SessionFolder f;
    f.write(DEFAULTS_FILE, d.make(good));
    // The program starts from the defaults and reads the example data set.
    const SessionResult r = f.run(open_script("alanine.rfl", "Standard", "alanine.par"));
    expect_sound_end(f, r, {}, {});
    EXPECT_NE(r.transcript.find("Data File read in successfully"), std::string::npos) << r.transcript;
    EXPECT_EQ(r.status, 0) << r.transcript;
  }
}

TEST(BadInput, DamagedScriptsStopWithAMessageNamingTheScript) {
  const std::string good = slurp(EXAMPLES + "reduce_example.script");
  for (const Damage& d : DAMAGES) {
    SCOPED_TRACE(d.name);
    SessionFolder f;
    const std::string bytes = d.make(good);
    const SessionResult r = f.run(bytes);
    // The script's fault (2) or a script that does not fit the program's
    // course (3): never a crash, never success.
    EXPECT_TRUE(r.status == 2 || r.status == 3) << r.status << "\n" << r.output;
    EXPECT_NE(r.output.find("session.script"), std::string::npos) << r.output;
    EXPECT_TRUE(f.read("session.script") == bytes);
  }
}

}  // namespace
}  // namespace kalvoro::testing

namespace kalvoro::testing {
namespace {

// An output file chosen over a file the program reads is refused, and the
// file is left as it was.
TEST(BadInput, OutputFileOverAnInputFileIsRefused) {
  for (const char* name : {"alanine.rfl", "alanine.par"}) {
    SCOPED_TRACE(name);
    const std::string script = "open \"Open Input Data File\" \"alanine.rfl\"\n"
                               "press \"Input Data file Format\" \"OK\"\n"
                               "browse \"alanine.par\"\n"
                               "expect box \"KALVORO\" \"Data File read in successfully\"\n"
                               "menu \"File/Open output file\"\n"
                               "open \"Open Output Data File\" \"" + std::string(name) + "\"\n"
                               "open \"Open Output Data File\" cancel\n"
                               "end\n";
    const SessionResult r =
        run_case({{"alanine.rfl", source_of("alanine.rfl")}, {"alanine.par", source_of("alanine.par")}}, script);
    EXPECT_EQ(r.status, 0) << r.transcript;
    EXPECT_NE(r.transcript.find("This file is in use by the program: choose another"), std::string::npos)
        << r.transcript;
  }
}

}  // namespace
}  // namespace kalvoro::testing
