// Damaged copies of the example files in the Stoe, Xcalibur and Xscans
// layouts (seeded random bytes put in random places: letters, digits, signs,
// blanks, tabs, carriage returns, codes above 127): every read ends in a
// status of the contract or a message, never out of the records' bounds
// (the sanitizer build checks), and every reflection returned can be written.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "data/layout_readers.h"
#include "input_layout_fixture.h"

using namespace kalvoro;

namespace {

const std::string LAYOUTS = std::string(KALVORO_SOURCE_DIR) + "/tests/data/layouts/";

class LayoutRobustness : public kalvoro::testing::InputLayoutFixture {};

// What a reflection returned with 0 must be like for the work file.
void expect_writable(const CurrentReflection& r) {
  ASSERT_GE(r.NSTEPS, 1);
  ASSERT_LE(r.NSTEPS, MAX_STEPS);
  for (int i = 1; i <= r.NSTEPS; ++i) ASSERT_TRUE(std::isfinite(r.COUNTS(i))) << i;
  for (int i = 1; i <= 4; ++i) ASSERT_TRUE(std::isfinite(r.ANGLES(i))) << i;
  ASSERT_TRUE(std::isfinite(r.STEP));
  ASSERT_TRUE(std::isfinite(r.TIME_FACTOR));
  ASSERT_GE(r.STD_INDEX, 0);
  ASSERT_LE(r.STD_INDEX, MAX_STANDARDS);
}

TEST_F(LayoutRobustness, DamagedExamplesEndInAStatusOrAMessage) {
  const struct {
    const char* file;
    void (*header)(int32&);
    void (*reflection)(int32&);
  } layouts[] = {
      {"example.d00", READ_STOE_HEADER, READ_STOE_REFLECTION},
      {"example.dca", READ_XCALIBUR_HEADER, READ_XCALIBUR_REFLECTION},
      {"example.p4t", READ_XSCANS_HEADER, READ_XSCANS_REFLECTION},
  };
  const std::string alphabet = "0123456789-+.,ABPRSUZEaz #\t\r\x80\xb5\xff/?!`~";
  std::mt19937 rng(1109);
  for (const auto& l : layouts) {
    const std::vector<std::string> original = kalvoro::testing::lines_of_file(LAYOUTS + l.file);
    int returned = 0, skipped = 0;
    for (int trial = 0; trial < 150; ++trial) {
      SCOPED_TRACE(std::string(l.file) + " trial " + std::to_string(trial));
      std::vector<std::string> lines = original;
      const int changes = 1 + static_cast<int>(rng() % 6);
      for (int k = 0; k < changes; ++k) {
        std::string& line = lines[rng() % lines.size()];
        const char c = alphabet[rng() % alphabet.size()];
        if (line.empty() || rng() % 4 == 0) line += c;
        else line[rng() % line.size()] = c;
      }
      if (rng() % 5 == 0) lines.resize(rng() % lines.size());  // cut short as well
      RESET_RECORDS();
      INSTRUMENT.WAVEL(1) = 0.7093f;
      INSTRUMENT.ATTEN = 15.2f;
      open_input(lines);
      try {
        int32 status = 0;
        l.header(status);
        if (status != 0) continue;
        CURRENT_REFLECTION.ISEQ = 0;
        for (int call = 0; call < 1000; ++call) {
          l.reflection(status);
          ASSERT_TRUE(status == 0 || status == 11 || status == 12 || status == 13) << status;
          if (status == 0) {
            ++returned;
            expect_writable(CURRENT_REFLECTION);
          }
          if (status == 13) ++skipped;
          if (status == 11 || status == 12) break;
          ASSERT_LT(call, 999) << "the reader does not come to an end";
        }
      } catch (const ProgramEnded& e) {
        EXPECT_EQ(e.status, 1);
        EXPECT_FALSE(e.message.empty());
      }
    }
    // The damage leaves most reflections readable and makes some skipped.
    EXPECT_GT(returned, 150 * 2) << l.file;
    EXPECT_GT(skipped, 0) << l.file;
  }
}

}  // namespace
