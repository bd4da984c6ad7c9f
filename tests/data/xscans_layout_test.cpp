// The Xscans layout: the count code (terminal symbols and letter runs) as a
// table and against an encoder of the test's own, the header records, scan
// records with their derived values, and the damaged files that must be
// refused or skipped.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "data/line_ledger.h"
#include "data/xscans_layout.h"
#include "xscans_fixture.h"

using namespace kalvoro;
using namespace kalvoro::testing;

namespace {

// Each of the 42 terminals is checked twice: through the lookup function, and by indexing the
// table directly. The cast to unsigned char keeps that index non-negative for any char value.
TEST(XscansSymbols, EveryTerminalHasItsValue) {
  for (const auto& [c, v] : TERMINAL_TABLE) {
    SCOPED_TRACE(std::string(1, c));
    EXPECT_EQ(XSCANS_SYMBOL_VALUE(c), v);
    EXPECT_EQ(XSCANS_SYMBOLS[static_cast<unsigned char>(c)], v);
  }
  // The whole table below 128 is scanned for entries that are not zero. Of the 42 terminals, '0'
  // has the value 0, which leaves 41. Any other character given a nonzero entry would raise this
  // count.
  int nonzero = 0;
  for (int code = 0; code < 128; ++code) nonzero += XSCANS_SYMBOLS[static_cast<std::size_t>(code)] != 0;
  EXPECT_EQ(nonzero, 41);  // the digit zero is the only terminal of value 0
}

// Letters, whitespace, NUL, DEL and codes above 127 all read as 0. Since '0' also has the value 0,
// these checks show only that the function gives 0 here, not how a caller tells such a character
// apart from the digit.
TEST(XscansSymbols, LettersBlanksAndForeignCharactersAreNoTerminals) {
  for (char c : {'A', 'Z', 'a', 'z', ' ', '\t', '\r', '\0', '\x7f', '\x80', '\xe9', '\xff'}) {
    SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(c)));
    EXPECT_EQ(XSCANS_SYMBOL_VALUE(c), 0);
  }
}

// A letter run is a base-52 number, with A to Z as 0 to 25 and a to z as 26 to 51, and the whole
// run is weighted by 42. For example, "BA" is (1 x 52 + 0) x 42 = 2184. A result of -1 marks a run
// holding a non-letter or one that passes 2^31 - 1. "GAAAA" is 1842527232 and fits; "HAAAA" would
// be 2149615104.
TEST(XscansSymbols, LetterRuns) {
  const struct {
    const char* letters;
    int32 value;
    const char* why;
  } cases[] = {
      {"", 0, "no letters"},
      {"A", 0, "A is the digit 0"},
      {"B", 42, "the last letter weighs 42"},
      {"a", 26 * 42, "a is 26"},
      {"z", 51 * 42, "z is 51"},
      {"BA", 2184, "an earlier letter weighs 52 x 42"},
      {"Ba", 2184 + 26 * 42, ""},
      {"BAAAA", 307087872, "42 x 52^4: five letters that fit"},
      {"GAAAA", 1842527232, "6 x 42 x 52^4, below 2^31"},
      {"HAAAA", -1, "7 x 42 x 52^4 is beyond 32 bits"},
      {"AAAAAAAAAAAAB", 42, "leading zeros do not overflow the weight"},
      {"zzzzz", -1, "the largest five letters do not fit"},
      {"BAAAAA", -1, "six letters from B on do not fit"},
      {"A1", -1, "a digit is no letter"},
      {"A\xe9", -1, "nor a code above 127"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.letters);
    EXPECT_EQ(XSCANS_LETTER_VALUE(c.letters), c.value) << c.why;
  }
}

// The fixed seed gives the same 200 counts on every run. Ten edge values come first: 41 is the
// largest lone terminal, 42 is the first count needing a letter, 2183 is the largest count with
// one letter, and 2184 is the first with two. After them, draws alternate between the full
// non-negative 32-bit range and 0 to 5000.
TEST_F(XscansLayout, CountsRoundTripThroughTheTestsEncoder) {
  std::mt19937_64 rng(19);
  std::vector<std::int64_t> counts = {0, 1, 41, 42, 43, 2183, 2184, 2187, 99999999, 2147483647};
  std::uniform_int_distribution<std::int64_t> any(0, 2147483647), small(0, 5000);
  while (counts.size() < 200) counts.push_back(counts.size() % 2 ? any(rng) : small(rng));
  // Narrow records split letter runs over record ends.
  for (std::size_t width : {80, 7, 1}) {
    // At width 1 every character is its own record, so each multi-letter run spans record ends.
    // Width 7 cuts the stream at points unrelated to the count boundaries.
    SCOPED_TRACE(width);
    // decode sets NSTEPS to 200 and returns the status of READ_XSCANS_COUNTS. A status of 0 is
    // required before any count is compared.
    ASSERT_EQ(decode(count_records(counts, width), 200), 0);
    for (int i = 1; i <= 200; ++i) {
      // COUNTS holds floats, so the expected count is cast to float as well. Counts above 2^24 are
      // therefore compared at float precision rather than as exact integers.
      ASSERT_EQ(CURRENT_REFLECTION.COUNTS(i), static_cast<float>(counts[static_cast<std::size_t>(i - 1)])) << i;
    }
  }
}

// Each case gives the records, the NSTEPS handed to the decoder, the expected status (0 read, 13
// refused) and the leading counts. For example, "A0B0a5" decodes to 0 x 42 + 0 = 0, then 1 x 42 +
// 0 = 42, then 26 x 42 + 5 = 1097.
TEST_F(XscansLayout, CountCases) {
  const struct {
    const char* name;
    std::vector<std::string> records;
    int nsteps;
    int32 status;
    std::vector<float> counts;
  } cases[] = {
      {"terminals alone", {"7?0"}, 3, 0, {7, 41, 0}},
      {"one letter", {"A0B0a5"}, 3, 0, {0, 42, 1097}},
      {"two letters", {"BA3"}, 1, 0, {2187}},
      {"blanks between letters", {"B A 3  7"}, 2, 0, {2187, 7}},
      {"a run split over two records", {"B", "A3"}, 1, 0, {2187}},
      {"a carriage return and a tab are blanks", {"B\rA\t3"}, 1, 0, {2187}},
      {"counts beyond the steps on the last record", {"12345678901234"}, 10, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 0}},
      {"the file ends first", {"123"}, 4, 13, {1, 2, 3}},
      {"a code above 127 in a count", {"1B\xe9" "A3" "4"}, 3, 13, {1}},
      {"a count beyond 32 bits", {"1HAAAA0" "5"}, 3, 13, {1}},
      {"no steps", {"1"}, 0, 13, {}},
      {"more steps than a scan holds", {"1"}, 501, 13, {}},
      // Count records are read whole, and a record of digits led by a blank
      // is counts below 10, not a scan record.
      {"counts past column 80", {std::string(78, ' ') + "12345"}, 5, 0, {1, 2, 3, 4, 5}},
      {"digits led by a blank", {" 3 5 7 2 9 1 4 6 8 0"}, 10, 0, {3, 5, 7, 2, 9, 1, 4, 6, 8, 0}},
      {"a blank line among the count records", {"12", "", "\t", "34"}, 4, 0, {1, 2, 3, 4}},
  };
  // Each case runs against the same CURRENT_REFLECTION. The fill below is what keeps values from
  // the previous case from passing as this case's counts.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // With -1 in every slot, a slot the decoder never wrote can be told apart from a decoded count
    // of 0.
    CURRENT_REFLECTION.COUNTS.fill(-1.0f);
    EXPECT_EQ(decode(c.records, c.nsteps), c.status);
    // For a refused case, only the counts before the fault are listed. For example, "1HAAAA0"
    // yields 1 and then stops on the run that passes 32 bits.
    for (std::size_t i = 0; i < c.counts.size(); ++i) EXPECT_EQ(CURRENT_REFLECTION.COUNTS(static_cast<int>(i + 1)), c.counts[i]);
    // After a successful read, the slot just past NSTEPS must still hold -1. In "12345678901234"
    // with 10 steps, COUNTS(11) stays untouched although four more terminals follow on the record.
    // The bound keeps that index within the array.
    if (c.status == 0 && c.nsteps < MAX_STEPS) {
      EXPECT_EQ(CURRENT_REFLECTION.COUNTS(c.nsteps + 1), -1.0f);
    }
  }
}

// The TITLE record replaces the earlier title. CHECKR supplies two standards, the interval 50 and
// 10 steps, and those steps land both in STDSTEPS and in CURRENT_REFLECTION.NSTEPS. Two
// wavelengths give NWAVE 2 with IRATIO 0.5, and DETECT gives ATTEN.
TEST_F(XscansLayout, HeaderFields) {
  PROGRAM_STATE.TITLE = "another title";
  open_data(xscans_header(), {});
  EXPECT_EQ(PROGRAM_STATE.TITLE.trimmed(), "L-alanine test crystal");
  EXPECT_EQ(STANDARDS.NSTD, 2);
  EXPECT_EQ(STANDARDS.STD_INTERVAL, 50);
  EXPECT_EQ(STANDARDS.STDSTEPS(2), 10);
  EXPECT_EQ(STANDARDS.STDHKL(1, 1), 2);
  EXPECT_EQ(STANDARDS.STDHKL(2, 2), 4);
  EXPECT_EQ(CURRENT_REFLECTION.NSTEPS, 10);
  EXPECT_FLOAT_EQ(INSTRUMENT.WAVEL(1), 0.70930f);
  EXPECT_FLOAT_EQ(INSTRUMENT.WAVEL(2), 0.71359f);
  EXPECT_FLOAT_EQ(INSTRUMENT.IRATIO, 0.5f);
  EXPECT_EQ(INSTRUMENT.NWAVE, 2);
  EXPECT_FLOAT_EQ(INSTRUMENT.ATTEN, 15.2f);
}

// A header that cannot be read is refused with a status and the line and
// reason the refusal names; none ends the run.
TEST_F(XscansLayout, HeaderFailures) {
  const struct {
    const char* name;
    std::vector<std::string> lines;
    int32 status;
    const char* problem;
  } cases[] = {
      {"DATA ends the header whatever follows on its record", {checkr(0, 0, 10), "DATAGRAM"}, 0, ""},
      {"keys are compared as written", {checkr(0, 0, 10), "data", "DATA"}, 0, ""},
      {"no CHECKR record", {source(0.7f, 0.71f), "DATA"}, 1, "line 2: no CHECKR record (the steps of the scans) before DATA"},
      {"ten standards", {checkr(10, 0, 10), "DATA"}, 0, ""},
      {"eleven standards", {checkr(11, 0, 10), "DATA"}, 1, "line 1: the CHECKR record gives 11 standards, not 0 to 10"},
      {"a negative number of standards", {checkr(-1, 0, 10), "DATA"}, 1,
       "line 1: the CHECKR record gives -1 standards, not 0 to 10"},
      {"no steps", {checkr(0, 0, 0), "DATA"}, 1, "line 1: the CHECKR record gives 0 steps a scan, not 1 to 500"},
      {"501 steps", {checkr(0, 0, 501), "DATA"}, 1, "line 1: the CHECKR record gives 501 steps a scan, not 1 to 500"},
      {"500 steps", {checkr(0, 0, 500), "DATA"}, 0, ""},
      {"a letter in CHECKR", {"CHECKR   x" + std::string(40, ' '), "DATA"}, 1, "line 1: the CHECKR record, columns 7-10: '   x'"},
      // A field that must hold a number and begins past the end of its line
      // is missing, not 0.
      {"CHECKR cut before its steps", {checkr(2, 50, 10).substr(0, 36), "DATA"}, 1,
       "line 1: the CHECKR record ends before its number of steps (columns 39-41)"},
      {"CHECKN cut before its third index", {checkr(1, 0, 10), checkn(1, 2, 1, 0).substr(0, 20), "DATA"}, 1,
       "line 2: the CHECKN record ends before its third index (columns 21-24)"},
      {"SOURCE cut before its second wavelength", {checkr(0, 0, 10), source(0.7f, 0.71f).substr(0, 31), "DATA"}, 1,
       "line 2: the SOURCE record ends before its second wavelength (columns 35-41)"},
      {"DETECT without its factor", {checkr(0, 0, 10), "DETECT", "DATA"}, 1,
       "line 2: the DETECT record ends before its attenuator factor (columns 47-52)"},
      {"standard number 0", {checkr(1, 0, 10), checkn(0, 1, 0, 0), "DATA"}, 1,
       "line 2: the CHECKN record numbers its standard 0, not 1 to 10"},
      {"standard number 11", {checkr(1, 0, 10), checkn(11, 1, 0, 0), "DATA"}, 1,
       "line 2: the CHECKN record numbers its standard 11, not 1 to 10"},
      {"standard number 10", {checkr(1, 0, 10), checkn(10, 1, 0, 0), "DATA"}, 0, ""},
      {"a zero wavelength", {checkr(0, 0, 10), source(0.0f, 0.7f), "DATA"}, 1,
       "line 2: a wavelength of the SOURCE record is not above 0"},
      {"a letter in the wavelength", {checkr(0, 0, 10), "SOURCE                  0.7x930   0.71359", "DATA"}, 1,
       "line 2: the SOURCE record, columns 25-31: '0.7x930'"},
      {"a letter in the attenuator factor", {checkr(0, 0, 10), "DETECT" + std::string(40, ' ') + "1x.200", "DATA"}, 1,
       "line 2: the DETECT record, columns 47-52: '1x.200'"},
      {"no DATA record", {checkr(0, 0, 10)}, 1, "line 1: the file ends before its DATA record"},
      {"an empty file", {}, 1, "line 0: the file is empty"},
  };
  // Before each case, the records and the ledger's stored problem are cleared, so a text left by
  // an earlier case cannot satisfy this one. The status starts at 9, so a reader that never writes
  // it fails the check.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RESET_RECORDS();
    LEDGER_CLEAR_HEADER_PROBLEM();
    open_input(c.lines);
    int32 status = 9;
    // end_message must report NO_END: a refused header sets status 1 and leaves its text in the
    // ledger, and the run goes on.
    EXPECT_EQ(end_message([&] { READ_XSCANS_HEADER(status); }), NO_END);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(LEDGER_HEADER_PROBLEM_TEXT(), c.problem);
  }
}

// There are three scans. The first is a normal reflection. The second has a negative width, which
// gives type 'F', the width's magnitude and a time factor multiplied by ATTEN. The third has a
// negative sequence number, and its index (0 4 0) matches CHECKN 2.
TEST_F(XscansLayout, NormalAttenuatedAndStandardScans) {
  open_data(xscans_header(), join(join(join({scan(1, 1, 2, 3, 20.0f, 12.0f, 30.0f, 40.0f, 1.80f, 4.0f)}, count_records(ramp(10, 100))),
                                join({scan(2, 1, 1, 0, 30.0f, 15.0f, 0, 0, -1.50f, 2.0f)}, count_records(ramp(10, 5)))),
                           join({scan(-3, 0, 4, 0, 10.0f, 5.0f, 0, 0, -0.90f, 2.0f)}, count_records(ramp(10, 7)))));
  const CurrentReflection& r = CURRENT_REFLECTION;

  ASSERT_EQ(next(), 0);
  EXPECT_EQ(r.ISEQ, 1);
  EXPECT_EQ(r.HKL(3), 3);
  EXPECT_EQ(r.STD_INDEX, 0);
  EXPECT_EQ(r.TYPE, 'N');
  EXPECT_EQ(r.NSTEPS, 10);
  EXPECT_FLOAT_EQ(r.COUNTS(1), 100.0f);
  EXPECT_FLOAT_EQ(r.COUNTS(10), 100.0f + 9 * 37);
  // 2theta 20 and omega 12: omega 2 from the bisecting position; phi and
  // chi come in the order phi, chi.
  EXPECT_FLOAT_EQ(r.ANGLES(1), 20.0f);
  // The stored omega is the file's omega minus half of 2theta: 12 - 20 / 2 = 2.
  EXPECT_FLOAT_EQ(r.ANGLES(2), 2.0f);
  EXPECT_FLOAT_EQ(r.ANGLES(3), 40.0f);
  EXPECT_FLOAT_EQ(r.ANGLES(4), 30.0f);
  EXPECT_FLOAT_EQ(r.SCAN_WIDTH, 1.80f);
  // With 10 steps there are 9 intervals: 1.80 / 9 = 0.2 degrees a step.
  EXPECT_FLOAT_EQ(r.STEP, 1.80f / 9.0f);  // the width over NSTEPS - 1
  EXPECT_FLOAT_EQ(r.TIME_FACTOR, 4.0f);
  // 60 divided by the speed gives the scan time: 60 / 4 = 15 s, shared over 10 steps, so 1.5 s a
  // step.
  EXPECT_FLOAT_EQ(r.STEP_TIME, (60.0f / 4.0f) / 10.0f);

  ASSERT_EQ(next(), 0);
  EXPECT_EQ(r.TYPE, 'F');
  EXPECT_FLOAT_EQ(r.SCAN_WIDTH, 1.50f);
  EXPECT_FLOAT_EQ(r.TIME_FACTOR, 2.0f * 15.2f);

  ASSERT_EQ(next(), 0);
  EXPECT_EQ(r.ISEQ, 3);
  EXPECT_EQ(r.STD_INDEX, 2);
  EXPECT_EQ(r.TYPE, 'I');
  EXPECT_FLOAT_EQ(r.TIME_FACTOR, 15.2f);  // measured with the attenuator: 1.0 x ATTEN

  // Once the last scan has been read, the next call returns 12, the end of the data.
  EXPECT_EQ(next(), 12);
}

// 1.90 over 95 intervals is 0.02 degrees. The tolerance leaves room for float rounding of that
// quotient.
TEST_F(XscansLayout, NinetySixStepsOverOnePointNineDegrees) {
  open_data(xscans_header(96), join({scan(1, 1, 0, 0, 20, 10, 0, 0, 1.90f, 4.0f)}, count_records(ramp(96, 1))));
  ASSERT_EQ(next(), 0);
  EXPECT_NEAR(CURRENT_REFLECTION.STEP, 0.02f, 1e-7f);
  // The 96th count, 1 + 95 x 37 = 3516, needs a two-letter run. This shows that runs are decoded
  // all the way to the last step.
  EXPECT_FLOAT_EQ(CURRENT_REFLECTION.COUNTS(96), 1.0f + 95 * 37);
}

// Each case sets the header's steps, lists the statuses of successive next() calls, and gives the
// ISEQ left at the end.
TEST_F(XscansLayout, DamagedScans) {
  const std::vector<std::string> good = join({scan(9, 1, 0, 0, 20, 10, 0, 0, 1.0f, 4.0f)}, count_records(ramp(10, 3)));
  const struct {
    const char* name;
    int steps;
    std::vector<std::string> body;
    std::vector<int32> statuses;
    int last_iseq;
  } cases[] = {
      {"an empty line between scans", 10, join(join(good, {"", "   "}), good), {0, 0, 12}, 9},
      {"notes between scans", 10, join(join({"X note", " Y"}, good), {"Z"}), {0, 12}, 9},
      {"the file ends in the counts", 10, join(good, {good[0], "12"}), {0, 13, 12}, 9},
      {"a code above 127 in the counts", 10,
       join({scan(4, 1, 0, 0, 20, 10, 0, 0, 1.0f, 4.0f), "12\x80" "3456789012"}, good), {13, 0, 12}, 9},
      {"a speed of 0", 10, join(join({scan(4, 1, 0, 0, 20, 10, 0, 0, 1.0f, 0.0f)}, count_records(ramp(10, 1))), good),
       {13, 0, 12}, 9},
      {"one step", 1, join({scan(4, 1, 0, 0, 20, 10, 0, 0, 1.0f, 4.0f), "5"}, {scan(5, 1, 0, 0, 20, 10, 0, 0, 1.0f, 4.0f), "6"}),
       {13, 13, 12}, 5},
      {"a letter in an angle", 10, {" " + scan(4, 1, 0, 0, 20, 10, 0, 0, 1, 4).substr(1, 22) + "x"}, {13, 12}, 9},
      // Records with a number in column 2 or a leading tab were once passed
      // over unseen; one that cannot be read is reported.
      {"a number in column 2 that cannot be read", 10,
       join(join({" 10x001   1   0   0   20.00   10.00    0.00    0.00 1.00    4.00"}, count_records(ramp(10, 1))), good),
       {13, 0, 12}, 9},
      {"a tab before a record that cannot be read", 10,
       join(join({"\t4   1   x   0   20.00   10.00    0.00    0.00 1.00    4.00"}, count_records(ramp(10, 1))), good),
       {13, 0, 12}, 9},
      // The next scan record before the last count: the scan is cut short,
      // and the next one is read from that record.
      {"count records missing before the next scan", 10,
       join({scan(4, 1, 0, 0, 20, 10, 0, 0, 1.0f, 4.0f), count_records(ramp(10, 3))[0].substr(0, 8)}, good),
       {13, 0, 12}, 9},
      {"a scan followed straight by the next", 10, join({scan(4, 1, 0, 0, 20, 10, 0, 0, 1.0f, 4.0f)}, good),
       {13, 0, 12}, 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RESET_RECORDS();
    // ISEQ is preset to 9. In cases without a readable good scan, the expected value then shows
    // whether a refused record still wrote its sequence number: the one-step case ends at 5, while
    // the case with a letter in an angle keeps 9.
    CURRENT_REFLECTION.ISEQ = 9;
    open_data(xscans_header(c.steps), c.body);
    std::vector<int32> got;
    // next() is called exactly as many times as statuses are listed, so nothing is read past the
    // expected end.
    for (std::size_t i = 0; i < c.statuses.size(); ++i) got.push_back(next());
    EXPECT_EQ(got, c.statuses);
    EXPECT_EQ(CURRENT_REFLECTION.ISEQ, c.last_iseq);
  }
}

// A standard numbered -10001 and a reflection numbered 100000 fill column 2
// of their I6 field; a tab before a record moves its columns. All are read.
TEST_F(XscansLayout, WideSequenceNumbersAndALeadingTabAreRead) {
  // The tabs take the place of spaces, so the fields are not in scan()'s columns. The record is
  // still expected to read as scan 7 with index (0 0 2).
  const std::string tabbed = "\t7\t0   0   2   20.00   10.50   30.00   45.00 1.80    4.00";
  open_data(xscans_header(), join(join(join({scan(-10001, 2, 0, 0, 20, 10, 0, 0, 1.8f, 4.0f)}, count_records(ramp(10, 2))),
                                join({scan(100000, 0, 4, 0, 20, 10, 0, 0, 1.8f, 4.0f)}, count_records(ramp(10, 4)))),
                           join({tabbed}, count_records(ramp(10, 7)))));
  CurrentReflection& r = CURRENT_REFLECTION;
  ASSERT_EQ(next(), 0);
  // A standard is stored by the magnitude of its number. Its index (2 0 0) matches CHECKN 1, which
  // gives STD_INDEX 1.
  EXPECT_EQ(r.ISEQ, 10001);
  EXPECT_EQ(r.STD_INDEX, 1);
  EXPECT_EQ(r.TYPE, 'I');
  EXPECT_FLOAT_EQ(r.COUNTS(10), 2.0f + 9 * 37);
  ASSERT_EQ(next(), 0);
  // A positive number filling all six columns of the field is read as a normal reflection of type
  // 'N'.
  EXPECT_EQ(r.ISEQ, 100000);
  EXPECT_EQ(r.HKL(2), 4);
  EXPECT_EQ(r.TYPE, 'N');
  ASSERT_EQ(next(), 0);
  EXPECT_EQ(r.ISEQ, 7);
  EXPECT_EQ(r.HKL(3), 2);
  EXPECT_FLOAT_EQ(r.ANGLES(2), 0.5f);   // 10.50 - 20.00 / 2
  EXPECT_FLOAT_EQ(r.ANGLES(3), 45.0f);  // phi, chi in the file's order
  EXPECT_FLOAT_EQ(r.ANGLES(4), 30.0f);
  EXPECT_FLOAT_EQ(r.SCAN_WIDTH, 1.80f);
  EXPECT_FLOAT_EQ(r.TIME_FACTOR, 4.0f);
  EXPECT_FLOAT_EQ(r.COUNTS(10), 7.0f + 9 * 37);
  // After three good scans, the next call reports the end of the data.
  EXPECT_EQ(next(), 12);
}

}  // namespace
