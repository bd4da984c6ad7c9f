// The example files of the three layouts (tests/data/layouts), read through
// whole by their readers: every reflection with its status, type, standard
// and time factor, and the end of the data where the file puts it.
#include <string>
#include <vector>

#include "data/layout_readers.h"
#include "layout_fixture.h"

namespace kalvoro::testing {
namespace {

struct Seen {
  int32 status;
  int32 iseq;
  char type;
  int32 std_index;
  float time_factor;
  bool operator==(const Seen& o) const {
    return status == o.status && iseq == o.iseq && type == o.type && std_index == o.std_index &&
           time_factor == o.time_factor;
  }
};
std::ostream& operator<<(std::ostream& os, const Seen& s) {
  return os << "{" << s.status << ", " << s.iseq << ", '" << s.type << "', " << s.std_index << ", " << s.time_factor
            << "}";
}

class LayoutExamples : public LayoutTest {
 protected:
  void open_example(const std::string& name) {
    ASSERT_TRUE(textio::open(UNIT::INPUT, std::string(KALVORO_SOURCE_DIR) + "/tests/data/layouts/" + name,
                             textio::OpenMode::READ_ONLY));
  }
  // Calls the reader as the data-file reading does, up to the end of the data.
  static std::vector<Seen> read_all(void (*reader)(int32&)) {
    std::vector<Seen> seen;
    int32 status = 0;
    for (int n = 0; n < 100; ++n) {
      reader(status);
      const CurrentReflection& r = CURRENT_REFLECTION;
      if (status == 0) {
        EXPECT_GE(r.NSTEPS, 1);
        EXPECT_LE(r.NSTEPS, MAX_STEPS);
        seen.push_back({status, r.ISEQ, r.TYPE, r.STD_INDEX, r.TIME_FACTOR});
      } else {
        seen.push_back({status, 0, ' ', 0, 0.0f});
      }
      if (status == 11 || status == 12) break;
    }
    return seen;
  }
};

TEST_F(LayoutExamples, EnrafCad4) {
  open_example("example_cad4.dat");
  int32 status = 0;
  READ_CAD4_HEADER(status);
  EXPECT_EQ(PROGRAM_STATE.TITLE.trimmed(), "KALVORO CAD4 EXAMPLE");
  EXPECT_EQ(STANDARDS.NSTD, 2);
  EXPECT_FLOAT_EQ(INSTRUMENT.ATTEN, 16.5f);
  // Speed 6 at width 0.95: the minimum speed is 16, so type R; reflection 3
  // is flagged X; 5 was measured attenuated at speed 8.
  const std::vector<Seen> want = {{0, 1, 'I', 1, 250.0f},
                                  {0, 2, 'R', 0, 1000.0f / 6.0f},
                                  {0, 4, 'W', 0, 1000.0f / 16.0f},
                                  {0, 5, 'F', 0, 1000.0f / 8.0f / 16.5f},
                                  {0, 6, 'I', 1, 250.0f},
                                  {12, 0, ' ', 0, 0.0f}};
  EXPECT_EQ(read_all(READ_CAD4_REFLECTION), want);
}

TEST_F(LayoutExamples, PhillipsFebo) {
  INSTRUMENT.WAVEL(1) = 0.70926f;
  INSTRUMENT.ATTEN = 15.2f;
  open_example("example.feb");
  int32 status = 0;
  READ_FEBO_HEADER(status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(PROGRAM_STATE.TITLE.trimmed(), "KALVORO FEBO EXAMPLE");
  const std::vector<Seen> want = {{0, 1, 'I', 1, 1.0f},  {0, 2, 'N', 0, 1.0f}, {0, 3, 'N', 0, 2.0f},
                                  {0, 4, 'F', 0, 15.2f}, {0, 5, 'I', 1, 1.0f}, {12, 0, ' ', 0, 0.0f}};
  EXPECT_EQ(read_all(READ_FEBO_REFLECTION), want);
}

TEST_F(LayoutExamples, OldTarvel) {
  PROGRAM_STATE.DATA_FILE = "example_tarvel.dat";
  open_example("example_tarvel.dat");
  int32 status = 0;
  READ_OLD_TARVEL_HEADER(status);
  EXPECT_EQ(PROGRAM_STATE.TITLE.trimmed(), "Data from example_tarvel.dat");
  const std::vector<Seen> want = {{0, 1, 'N', 1, 1.0f},
                                  {0, 2, 'N', 0, 1.0f},
                                  {0, 3, 'N', 0, 0.5f},
                                  {0, 4, 'N', 1, 1.0f},
                                  {12, 0, ' ', 0, 0.0f}};
  EXPECT_EQ(read_all(READ_OLD_TARVEL_REFLECTION), want);
}

}  // namespace
}  // namespace kalvoro::testing
