// Seeded damage of the Enraf CAD4, Phillips Febo and Old Tarvel examples:
// whatever a damaged file holds, the readers return one of their statuses or
// end the run with a message, and every reflection they hand over fits the
// work file (1 to 500 steps, a finite positive time factor, finite angles, a
// standard number of the list, a type letter that is counted).
#include <cmath>
#include <cstring>
#include <string>

#include "damage.h"
#include "data/layout_readers.h"
#include "layout_fixture.h"

namespace kalvoro::testing {
namespace {

struct Layout {
  const char* example;
  void (*header)(int32&);
  void (*reflection)(int32&);
};

class LayoutDamage : public LayoutTest {};

TEST_F(LayoutDamage, ReadersHandOverOnlyWhatTheWorkFileCanHold) {
  const Layout layouts[] = {{"example_cad4.dat", READ_CAD4_HEADER, READ_CAD4_REFLECTION},
                            {"example.feb", READ_FEBO_HEADER, READ_FEBO_REFLECTION},
                            {"example_tarvel.dat", READ_OLD_TARVEL_HEADER, READ_OLD_TARVEL_REFLECTION}};
  Rng rng(18);
  int reflections = 0, ends = 0;
  for (const Layout& layout : layouts) {
    const std::string base = slurp(std::string(KALVORO_SOURCE_DIR) + "/tests/data/layouts/" + layout.example);
    for (int trial = 0; trial < 300; ++trial) {
      const std::string bytes = damaged(base, rng);
      SCOPED_TRACE(std::string(layout.example) + " trial " + std::to_string(trial));
      reset_records();
      RESET_CAD4_HEADER();
      RESET_OLD_TARVEL_REFERENCE();
      INSTRUMENT.WAVEL(1) = 0.7093f;
      INSTRUMENT.ATTEN = 16.5f;
      textio::close(UNIT::INPUT);
      write_bytes(path_, bytes);
      ASSERT_TRUE(textio::open(UNIT::INPUT, path_, textio::OpenMode::READ_ONLY));
      const std::string end = ends_with([&] {
        int32 status = 0;
        layout.header(status);
        if (status != 0) return;
        for (int call = 0; call < 2000; ++call) {
          layout.reflection(status);
          ASSERT_TRUE(status == 0 || status == 11 || status == 12 || status == 13) << status;
          if (status == 11 || status == 12) return;
          if (status != 0) continue;
          ++reflections;
          const CurrentReflection& r = CURRENT_REFLECTION;
          ASSERT_GE(r.NSTEPS, 1);
          ASSERT_LE(r.NSTEPS, MAX_STEPS);
          ASSERT_TRUE(std::isfinite(r.TIME_FACTOR) && r.TIME_FACTOR > 0.0f) << r.TIME_FACTOR;
          for (int i = 1; i <= 4; ++i) ASSERT_TRUE(std::isfinite(r.ANGLES(i)));
          ASSERT_GE(r.STD_INDEX, 0);
          ASSERT_LE(r.STD_INDEX, 9 + (layout.reflection != READ_OLD_TARVEL_REFLECTION));
          ASSERT_NE(std::strchr("WMRSFIN", r.TYPE), nullptr) << r.TYPE;
        }
        FAIL() << "no end of the data after 2000 reflections";
      });
      if (!end.empty()) {
        ++ends;
        build_step_window();
      }
    }
  }
  // The damage leaves most files readable in part, and ends some runs.
  EXPECT_GT(reflections, 1000);
  EXPECT_GT(ends, 50);
}

}  // namespace
}  // namespace kalvoro::testing
