// The key of a measurement from its own values: the same from any file that
// holds the same values (other line ends, numbers, steps, time factors, type
// letters, the same value written otherwise), another for any measured value
// changed, and a rank for a measurement the work file holds twice. The
// files are composed with printf (std_fixture.h), not by the program's writer.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "data/measurements.h"
#include "data/work_file.h"
#include "records/records.h"
#include "std_fixture.h"
#include "textio/channels.h"

using namespace kalvoro;
using namespace kalvoro::testing;
namespace kt = kalvoro::textio;

namespace {

class MeasurementKeyTest : public WorkFileFixture {
 protected:
  void open_text(const std::string& text) {
    kt::close(UNIT::WORK);
    std::FILE* f = std::fopen(path_.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    ASSERT_TRUE(kt::open(UNIT::WORK, path_, kt::OpenMode::READ_ONLY));
    PROGRAM_STATE.WORK_UNIT = UNIT::WORK;
    int32 status = 0;
    FIND_DATA_LINE(UNIT::WORK, status);
    ASSERT_EQ(status, 0);
  }
  // The keys of every reflection in file order, each asked for right after
  // it is loaded by "next": a key asked for must leave the read position.
  std::vector<MeasurementKey> keys(const std::string& text) {
    open_text(text);
    std::vector<MeasurementKey> out;
    for (;;) {
      int32 status = READ_STATUS::QUIET;
      READ_STD_REFLECTION(UNIT::WORK, ACCESS_MODE::NEXT, 0, Vec<int32, 3>{}, status);
      if (status != READ_STATUS::READ) break;
      MeasurementKey k;
      EXPECT_TRUE(CURRENT_MEASUREMENT(k));
      out.push_back(k);
    }
    return out;
  }
  MeasurementKey key_of_iseq(int32 iseq) {
    int32 status = 0;
    READ_STD_REFLECTION(UNIT::WORK, ACCESS_MODE::BY_ISEQ, iseq, Vec<int32, 3>{}, status);
    EXPECT_EQ(status, READ_STATUS::READ) << iseq;
    MeasurementKey k;
    EXPECT_TRUE(CURRENT_MEASUREMENT(k));
    return k;
  }
};

std::string text_of(const std::vector<std::string>& lines, const char* eol = "\n") {
  std::string out;
  for (const std::string& l : lines) out += l + eol;
  return out;
}

std::string text_of(const std::vector<Refl>& refls, const char* eol = "\n") { return text_of(data_set(refls), eol); }

// The fixture with the four angles of each reflection written with three
// decimals ("    13.502" for "   13.5020"; every fixture angle has three)
// and each angle 0 as "-0.0000".
std::string angles_written_otherwise() {
  std::string out;
  for (std::string l : data_set(six_reflections())) {
    if (l[0] == 'R')
      for (std::size_t at = 29; at < 69; at += 10) {
        const double v = std::atof(l.substr(at, 10).c_str());
        char field[16];
        if (v == 0.0)
          std::snprintf(field, sizeof field, "%10s", "-0.0000");
        else
          std::snprintf(field, sizeof field, "%10.3f", v);
        l.replace(at, 10, field);
      }
    out += l + "\n";
  }
  return out;
}

struct Variant {
  const char* name;
  std::string text;
  std::vector<int> changed;  // the reflections (0-based) whose key differs from the fixture's
};

TEST_F(MeasurementKeyTest, TheSameValuesGiveTheSameKeyAndAnyMeasuredValueChangedAnother) {
  const std::vector<Refl> base = six_reflections();
  const auto with = [&](int n, void (*change)(Refl&)) {
    std::vector<Refl> r = base;
    change(r[static_cast<std::size_t>(n)]);
    return text_of(r);
  };
  std::vector<std::string> one_count = data_set(base);
  ASSERT_EQ(one_count[13].substr(0, 9), "S     201");  // reflection 2's first count record
  one_count[13].replace(1, 8, "     202");
  const Variant variants[] = {
      {"the same file", text_of(base), {}},
      {"CR LF line ends", text_of(base, "\r\n"), {}},
      {"every reflection numbered anew (its counts kept)", text_of([&] {
         std::vector<std::string> lines = data_set(base);
         for (std::string& l : lines)
           if (l[0] == 'R') l.replace(1, 6, "    9" + l.substr(6, 1));
         return lines;
       }()),
       {}},
      {"another omega step, time factor and type letter for all", text_of([&] {
         std::vector<Refl> r = base;
         for (Refl& x : r) {
           x.step = 0.025f;
           x.time_factor *= 1.5f;
           x.type = 'N';
         }
         return r;
       }()),
       {}},
      {"angles written with three decimals, 0 as -0.0000", angles_written_otherwise(), {}},
      {"one count one more", text_of(one_count), {1}},
      {"2theta 0.0001 more", with(3, [](Refl& r) { r.twotheta += 0.0001f; }), {3}},
      {"phi 0.0001 less", with(1, [](Refl& r) { r.phi -= 0.0001f; }), {1}},
      {"another standard index", with(0, [](Refl& r) { r.std_index = 1; }), {0}},
      {"other indices", with(4, [](Refl& r) { r.l = 1; }), {4}},
  };
  const std::vector<MeasurementKey> want = keys(text_of(base));
  ASSERT_EQ(want.size(), 6u);
  for (std::size_t a = 0; a < want.size(); ++a)
    for (std::size_t b = a + 1; b < want.size(); ++b) EXPECT_FALSE(want[a] == want[b]) << a << " " << b;
  for (const Variant& v : variants) {
    SCOPED_TRACE(v.name);
    const std::vector<MeasurementKey> got = keys(v.text);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t n = 0; n < got.size(); ++n) {
      bool changed = false;
      for (int c : v.changed) changed = changed || c == static_cast<int>(n);
      EXPECT_EQ(got[n] == want[n], !changed) << "reflection " << n + 1;
    }
  }
}

// A data file that holds a measurement twice (a collection run joined with
// itself, or a reflection measured again to the count): the second has the
// same values and rank 1; a grown file keeps the keys of what it held.
TEST_F(MeasurementKeyTest, AMeasurementHeldTwiceHasARankAndAGrownFileKeepsItsKeys) {
  std::vector<Refl> twice = six_reflections();
  const std::vector<Refl> base = twice;
  twice.insert(twice.end(), base.begin(), base.end());
  const std::vector<MeasurementKey> one = keys(text_of(base)), two = keys(text_of(twice));
  ASSERT_EQ(two.size(), 2 * one.size());
  for (std::size_t n = 0; n < one.size(); ++n) {
    const MeasurementKey &first = two[n], &second = two[one.size() + n];
    EXPECT_EQ(first, one[n]) << n;
    EXPECT_EQ(second.h1, first.h1) << n;
    EXPECT_EQ(second.h2, first.h2) << n;
    EXPECT_EQ(first.rank, 0) << n;
    EXPECT_EQ(second.rank, 1) << n;
  }
}

// A reflection whose counts run into the next record (a count record lost)
// is passed over by "next", but the next one can be loaded by its number and
// has its own key, the one it has in the whole file.
TEST_F(MeasurementKeyTest, AReflectionAfterOneWithoutItsCountsHasItsOwnKey) {
  const std::vector<std::string> whole = data_set(six_reflections());
  open_text(text_of(whole));
  const MeasurementKey five = key_of_iseq(5), six = key_of_iseq(6);
  std::vector<std::string> damaged = whole;
  // Reflection 4 has 3 steps, one count record: without it its counts read the record of 5.
  std::size_t r4 = 0;
  while (damaged[r4].rfind("R     4", 0) != 0) ++r4;
  damaged.erase(damaged.begin() + static_cast<long>(r4) + 1);
  open_text(text_of(damaged));
  EXPECT_EQ(key_of_iseq(6), six);
  EXPECT_EQ(key_of_iseq(5), five);
}

// The Standard data file is the work file itself: edited in place while the
// program reads it (a line put before its records), a reflection loaded
// since stands elsewhere, and the work file is read anew for its key.
TEST_F(MeasurementKeyTest, AWorkFileEditedInPlaceIsReadAnewForTheKey) {
  const std::vector<Refl> base = six_reflections();
  const std::vector<MeasurementKey> want = keys(text_of(base));
  open_text(text_of(base));
  int32 status = READ_STATUS::QUIET;
  READ_STD_REFLECTION(UNIT::WORK, ACCESS_MODE::NEXT, 0, Vec<int32, 3>{}, status);
  MeasurementKey first;
  ASSERT_TRUE(CURRENT_MEASUREMENT(first));
  EXPECT_EQ(first, want[0]);
  std::FILE* f = std::fopen(path_.c_str(), "wb");  // the same file, rewritten
  ASSERT_NE(f, nullptr);
  const std::string edited = "H edited\n" + text_of(base);
  std::fwrite(edited.data(), 1, edited.size(), f);
  std::fclose(f);
  EXPECT_EQ(key_of_iseq(5), want[4]);
  EXPECT_EQ(key_of_iseq(1), want[0]);
}

}  // namespace
