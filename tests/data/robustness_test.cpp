// Damaged work files: seeded damage to a small work file and to the example
// data set cut down. Whatever the damage, every read gives one of its
// documented statuses, shows only its own box, never reads beyond an array (the
// sanitizer build checks every one-based index), leaves the file's bytes as
// they were, and the next read still behaves: a rewind and a read of the
// next reflection find the first reflection again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "damage.h"
#include "data/work_file.h"
#include "platform/model.h"
#include "records/records.h"
#include "std_fixture.h"
#include "textio/channels.h"

using namespace kalvoro;
using namespace kalvoro::testing;
namespace kt = kalvoro::textio;

namespace {

std::string join(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

// The example data set cut down to its header and first eight reflections.
std::string small_alanine() {
  const std::string all = example("alanine.rfl");
  int reflections = 0;
  for (std::size_t p = 0; p < all.size(); p = all.find('\n', p) + 1) {
    if (all[p] == 'R' && ++reflections == 9) return all.substr(0, p);
    if (all.find('\n', p) == std::string::npos) break;
  }
  return all;
}

// What one load left: the status and, after a load, the reflection.
struct Load {
  int32 status = 0;
  int32 iseq = 0;
  int32 hkl[3] = {0, 0, 0};
  int32 nsteps = 0;
  char type = ' ';
  std::vector<float> counts;
  bool operator==(const Load& o) const {
    return status == o.status && iseq == o.iseq && hkl[0] == o.hkl[0] && hkl[1] == o.hkl[1] &&
           hkl[2] == o.hkl[2] && nsteps == o.nsteps && type == o.type && counts == o.counts;
  }
};

std::ostream& operator<<(std::ostream& os, const Load& l) {
  return os << "status " << l.status << " ISEQ " << l.iseq << " HKL " << l.hkl[0] << " " << l.hkl[1] << " "
            << l.hkl[2] << " NSTEPS " << l.nsteps << " TYPE '" << l.type << "'";
}

Load loaded(int32 status) {
  Load l;
  l.status = status;
  if (status != READ_STATUS::READ) return l;
  const CurrentReflection& c = CURRENT_REFLECTION;
  l.iseq = c.ISEQ;
  for (int i = 1; i <= 3; ++i) l.hkl[i - 1] = c.HKL(i);
  l.nsteps = c.NSTEPS;
  l.type = c.TYPE;
  for (int i = 1; i <= c.NSTEPS; ++i) l.counts.push_back(c.COUNTS(i));
  return l;
}

class DamagedWorkFile : public WorkFileFixture {
 protected:
  void open_bytes(const std::string& bytes) {
    kt::close(UNIT::WORK);
    bytes_ = bytes;
    write_bytes(path_, bytes);
    ASSERT_TRUE(kt::open(UNIT::WORK, path_, kt::OpenMode::READ_ONLY));
  }

  // One call, with its checks: a documented status, the status its mode can
  // give, the box that status shows and none other, and a loaded reflection
  // that is the one asked for and fits the arrays.
  Load call(int32 mode, int32 key, const Vec<int32, 3>& hkl, int32 status_in) {
    platform::clear_boxes();
    int32 status = status_in;
    READ_STD_REFLECTION(UNIT::WORK, mode, key, hkl, status);
    const bool search = mode == ACCESS_MODE::BY_ISEQ || mode == ACCESS_MODE::BY_HKL;
    const std::vector<std::string> boxes = box_texts();
    SCOPED_TRACE(::testing::Message() << "mode " << mode << " key " << key << " status in " << status_in);
    if (status == READ_STATUS::READ) {
      const CurrentReflection& c = CURRENT_REFLECTION;
      EXPECT_GE(c.NSTEPS, 0);
      EXPECT_LE(c.NSTEPS, MAX_STEPS);
      if (mode == ACCESS_MODE::BY_ISEQ) {
        EXPECT_EQ(c.ISEQ, key < 0 ? 1 : key);
      }
      for (int i = 1; i <= 3 && mode == ACCESS_MODE::BY_HKL; ++i) EXPECT_EQ(c.HKL(i), hkl(i));
      if (mode == ACCESS_MODE::NEXT && PROGRAM_STATE.SKIP_WEAK == 1) {
        EXPECT_NE(c.TYPE, REFLECTION_TYPE::WEAK);
      }
      EXPECT_TRUE(std::isfinite(c.DELTA12) && std::isfinite(c.MONO_SHIFT));
      EXPECT_TRUE(boxes.empty());
    } else if (status == READ_STATUS::READ_ERROR) {
      EXPECT_TRUE(boxes.empty());
    } else if (status == READ_STATUS::END_OF_DATA && !search) {
      const std::vector<std::string> expected{"KALVORO: End of File"};
      EXPECT_EQ(boxes, status_in == READ_STATUS::QUIET ? std::vector<std::string>{} : expected);
    } else if (status == READ_STATUS::SKIPPED && search) {
      EXPECT_EQ(boxes, std::vector<std::string>{"KALVORO: Reflection not found"});
    } else {
      ADD_FAILURE() << "status " << status << " outside the documented set";
    }
    return loaded(status);
  }

  // Rewind, then the next reflection.
  Load first_reflection() {
    int32 status = 0;
    FIND_DATA_LINE(UNIT::WORK, status);
    EXPECT_TRUE(status == 0 || status == READ_STATUS::READ_ERROR || status == READ_STATUS::END_OF_DATA)
        << status;
    if (status != 0) return loaded(status);
    return call(ACCESS_MODE::NEXT, 0, Vec<int32, 3>{}, READ_STATUS::QUIET);
  }

  // Rewind and read on to the end: the loads in order, then the status that
  // ended the pass. A pass cannot load more reflections than the file has lines.
  std::vector<Load> pass() {
    std::vector<Load> out{first_reflection()};
    const std::size_t bound = line_starts(bytes_).size() + 1;
    while (out.back().status == READ_STATUS::READ && out.size() <= bound)
      out.push_back(call(ACCESS_MODE::NEXT, 0, Vec<int32, 3>{}, READ_STATUS::QUIET));
    EXPECT_LE(out.size(), bound) << "the pass does not come to an end";
    return out;
  }

  // The file's bytes are those written, after the unit is closed.
  void expect_file_unchanged() {
    kt::close(UNIT::WORK);
    EXPECT_TRUE(slurp(path_) == bytes_) << "the work file was changed";
  }

  std::string bytes_;
};

Vec<int32, 3> hkl_of(int32 h, int32 k, int32 l) {
  Vec<int32, 3> v;
  v(1) = h;
  v(2) = k;
  v(3) = l;
  return v;
}

TEST_F(DamagedWorkFile, SeededDamageGivesDocumentedStatusesAndLeavesTheFileAlone) {
  INSTRUMENT.WAVEL(1) = 0.70930f;
  INSTRUMENT.WAVEL(2) = 0.71359f;
  INSTRUMENT.PARITY(1) = 1;
  const std::string bases[] = {join(data_set(six_reflections())), small_alanine()};
  ASSERT_GT(bases[1].size(), 2000u);
  const int32 keys[] = {-5, 0, 1, 2, 3, 4, 5, 6, 7, 8, 999999};
  for (std::uint64_t seed = 1; seed <= 1000; ++seed) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    Rng rng(seed);
    open_bytes(damaged(bases[seed % 2], rng));

    int32 status = 7;
    READ_STD_HEADER(UNIT::WORK, status);
    EXPECT_TRUE(status == 0 || status == 1) << status;
    EXPECT_TRUE(ORIENTATION.UB_FLAG == 0 || ORIENTATION.UB_FLAG == 1);
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) EXPECT_TRUE(std::isfinite(ORIENTATION.UB(i, j)));

    PROGRAM_STATE.SKIP_WEAK = static_cast<int32>(seed / 2 % 2);
    const Load first = first_reflection();
    const std::vector<Load> whole = pass();
    EXPECT_EQ(whole.front(), first);
    for (int k = 0; k < 16; ++k) {
      PROGRAM_STATE.SKIP_WEAK = static_cast<int32>(rng.below(2));
      const int32 mode = static_cast<int32>(rng.below(4)) - 1;
      const int32 key = rng.below(5) ? rng.pick(keys) : static_cast<int32>(rng.next());
      const Vec<int32, 3> hkl =
          rng.below(3) ? hkl_of(static_cast<int32>(rng.below(3)), static_cast<int32>(rng.below(5)),
                                static_cast<int32>(rng.below(3)))
                       : hkl_of(1, 1, 1);
      (void)call(mode, key, hkl, rng.below(2) ? 0 : READ_STATUS::QUIET);
    }
    // After whatever the calls met, the rewind reads the same first reflection.
    PROGRAM_STATE.SKIP_WEAK = static_cast<int32>(seed / 2 % 2);
    EXPECT_EQ(first_reflection(), first);
    expect_file_unchanged();
    if (::testing::Test::HasFailure()) break;
  }
}

// A file cut at every byte: the reflections that stand whole before the cut
// read as in the whole file; the pass then ends with the end of the data or
// a read error, after at most one more load (a reflection record cut short
// reads as if padded with blanks).
TEST_F(DamagedWorkFile, CutAtEveryByte) {
  const std::string whole = join(data_set(six_reflections()));
  open_bytes(whole);
  const std::vector<Load> reference = pass();
  ASSERT_EQ(reference.size(), 7u);
  // Where each reflection's last record ends (its line feed excluded).
  std::vector<std::size_t> ends;
  for (std::size_t p = whole.find("\nDATA\n") + 6; p < whole.size(); p = whole.find('\n', p) + 1) {
    const std::size_t next = whole.find('\n', p) + 1;
    if (next >= whole.size() || whole[next] == 'R') ends.push_back(next - 1);
  }
  ASSERT_EQ(ends.size(), 6u);
  for (std::size_t cut = 0; cut <= whole.size(); ++cut) {
    SCOPED_TRACE(::testing::Message() << "cut at " << cut);
    open_bytes(whole.substr(0, cut));
    const std::vector<Load> got = pass();
    std::size_t complete = 0;
    while (complete < ends.size() && ends[complete] <= cut) ++complete;
    ASSERT_GE(got.size(), complete + 1);
    ASSERT_LE(got.size(), complete + 2);
    for (std::size_t i = 0; i < complete; ++i) ASSERT_EQ(got[i], reference[i]) << "reflection " << i + 1;
    const int32 last = got.back().status;
    ASSERT_TRUE(last == READ_STATUS::END_OF_DATA || last == READ_STATUS::READ_ERROR) << last;
    expect_file_unchanged();
  }
}

// Each line deleted, duplicated, doubled in length or ended by CR alone: the
// reflections that lie wholly before that line read as in the whole file.
TEST_F(DamagedWorkFile, EachLineDeletedDuplicatedOrStretched) {
  const std::string whole = small_alanine();
  open_bytes(whole);
  const std::vector<Load> reference = pass();
  const std::vector<std::size_t> at = line_starts(whole);
  for (std::size_t i = 0; i + 1 < at.size(); ++i) {
    const std::string line = whole.substr(at[i], at[i + 1] - at[i]);
    const std::string body = line.substr(0, line.size() - 1);
    const std::string variants[] = {"", line + line, body + body + "\n", body + "\r",
                                    std::string(100000, 'S') + "\n"};
    // Reflections wholly before line i: those whose record starts are followed
    // by another reflection record before it.
    std::size_t before = 0;
    for (std::size_t j = 0; j < i; ++j)
      if (whole[at[j]] == 'R') ++before;
    if (whole[at[i]] != 'R' && before > 0) --before;
    for (std::size_t v = 0; v < 5; ++v) {
      SCOPED_TRACE(::testing::Message() << "line " << i + 1 << " variant " << v);
      open_bytes(whole.substr(0, at[i]) + variants[v] + whole.substr(at[i + 1]));
      const std::vector<Load> got = pass();
      for (std::size_t j = 0; j < before && j < reference.size(); ++j) ASSERT_EQ(got.at(j), reference[j]);
      expect_file_unchanged();
    }
  }
}

// A field of the second reflection's record spoilt in place. A record that
// cannot be read is a read error; the next read goes on after it, a step back
// over it meets it again, and a search that passes it stops at it.
TEST_F(DamagedWorkFile, SpoiltFieldOfOneReflection) {
  struct Case {
    int c1, c2;        // the field's columns
    const char* text;  // right-justified into them
    bool readable;
  };
  const Case cases[] = {
      {70, 73, "  -1", false},      {70, 73, " 501", false},    {70, 73, "9999", false},
      {70, 73, "****", false},      {70, 73, " 1x0", false},    {70, 73, "-  0", true},
      {2, 7, "99999x", false},      {2, 7, "    -2", true},     {8, 11, "+-12", false},
      {30, 39, "1.0E39", false},    {30, 39, "  1.0E38", true}, {74, 83, "********", false},
      {84, 93, "  .", false},       {94, 97, "2147", true},     {20, 29, "junk", false},
      {40, 49, "-9.9999E37", true},
  };
  std::vector<std::string> lines = data_set(six_reflections());
  const std::size_t r2 = 10 + 2;  // header, reflection 1 and its one count record
  ASSERT_EQ(lines[r2].substr(0, 7), "R     2");
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "columns " << c.c1 << "-" << c.c2 << " '" << c.text << "'");
    std::vector<std::string> spoilt = lines;
    std::string field(static_cast<std::size_t>(c.c2 - c.c1 + 1), ' ');
    const std::string text = c.text;
    field.replace(field.size() - text.size(), text.size(), text);
    spoilt[r2].replace(static_cast<std::size_t>(c.c1 - 1), field.size(), field);
    open_bytes(join(spoilt));
    const Vec<int32, 3> none{};
    int32 status = 0;
    FIND_DATA_LINE(UNIT::WORK, status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(call(ACCESS_MODE::NEXT, 0, none, 0).iseq, 1);
    const Load second = call(ACCESS_MODE::NEXT, 0, none, 0);
    if (c.readable) {
      EXPECT_EQ(second.status, READ_STATUS::READ);
      EXPECT_EQ(call(ACCESS_MODE::NEXT, 0, none, 0).iseq, 3);
      expect_file_unchanged();
      continue;
    }
    EXPECT_EQ(second.status, READ_STATUS::READ_ERROR);
    EXPECT_EQ(CURRENT_REFLECTION.ISEQ, 1) << "a record that cannot be read is not taken";
    EXPECT_EQ(call(ACCESS_MODE::NEXT, 0, none, 0).iseq, 3);
    EXPECT_EQ(call(ACCESS_MODE::PREVIOUS, 0, none, 0).status, READ_STATUS::READ_ERROR);
    EXPECT_EQ(call(ACCESS_MODE::PREVIOUS, 0, none, 0).iseq, 1);
    EXPECT_EQ(call(ACCESS_MODE::BY_ISEQ, 5, none, 0).status, READ_STATUS::READ_ERROR);
    EXPECT_EQ(call(ACCESS_MODE::BY_HKL, 0, hkl_of(0, 4, 0), 0).status, READ_STATUS::READ_ERROR);
    EXPECT_EQ(call(ACCESS_MODE::BY_ISEQ, 1, none, 0).iseq, 1);
    EXPECT_EQ(first_reflection().iseq, 1);
    expect_file_unchanged();
  }
}

// Count records spoilt: a count that is no whole number, a record that ends
// before its last count, text past its last count (an eleventh count: the
// scan holds another number of steps than its record says), a reflection
// record where a count record should be (a count record missing would
// otherwise take the next reflection's record for counts), or the records
// running out are read errors; a negative count is read.
TEST_F(DamagedWorkFile, SpoiltCountRecords) {
  struct Case {
    const char* what;
    std::string record;  // replaces reflection 5's first count record (10 counts)
    int32 status;
  };
  const std::string good = s_records({501, 502, 503, 504, 505, 506, 507, 508, 509, 510})[0];
  const Case cases[] = {
      {"real count", good.substr(0, 9) + "  1.5E3" + good.substr(16), READ_STATUS::READ_ERROR},
      {"asterisks", good.substr(0, 73) + "********", READ_STATUS::READ_ERROR},
      {"last count missing", good.substr(0, 73), READ_STATUS::READ_ERROR},
      {"letter in a count", good.substr(0, 20) + "x" + good.substr(21), READ_STATUS::READ_ERROR},
      {"negative count", good.substr(0, 9) + "-9999999" + good.substr(17), READ_STATUS::READ},
      {"an eleventh count", good + "     999", READ_STATUS::READ_ERROR},
      {"NUL in the gap", good.substr(0, 3) + std::string(1, '\0') + good.substr(4), READ_STATUS::READ_ERROR},
      {"record letter R", "R" + good.substr(1), READ_STATUS::READ_ERROR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> lines = data_set(six_reflections());
    std::size_t k = 0;
    while (lines[k].rfind("R     5", 0) != 0) ++k;
    ASSERT_EQ(lines[k + 1], good);
    lines[k + 1] = c.record;
    open_bytes(join(lines));
    const Load got = call(ACCESS_MODE::BY_ISEQ, 5, Vec<int32, 3>{}, 0);
    EXPECT_EQ(got.status, c.status);
    // The reflection after it is still found (after the record taken for a
    // reflection record, which cannot be read), and the pass ends.
    Load next = call(ACCESS_MODE::NEXT, 0, Vec<int32, 3>{}, 0);
    if (c.record[0] == 'R') {
      EXPECT_EQ(next.status, READ_STATUS::READ_ERROR);
      next = call(ACCESS_MODE::NEXT, 0, Vec<int32, 3>{}, 0);
    }
    EXPECT_EQ(next.iseq, 6);
    EXPECT_EQ(first_reflection().iseq, 1);
    expect_file_unchanged();
  }
}

}  // namespace
