// Damaged parameter and defaults files: seeded damage to the example
// parameter file and to a defaults file as the program writes it. A parameter
// file is read whole or ends the program with one of its two messages, shows
// no other box, and a read of the good file afterwards gives every value as
// before; a defaults file is read without being changed, and what was read
// survives the rewrite at the program end.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "damage.h"
#include "data/defaults_file.h"
#include "data/par_file.h"
#include "platform/model.h"
#include "records/records.h"
#include "shell/program_end.h"
#include "textio/channels.h"

using namespace kalvoro;
using namespace kalvoro::testing;
namespace kt = kalvoro::textio;

namespace {

const char* const PAR_READ_ERROR = "ERROR READING PARAMETER FILE";
const char* const PAR_MISSING = "MISSING DATA FROM PARAMETER FILE";

// Every field a complete parameter file sets, in one list (the background
// coefficients come only with option 2, which the example does not use).
std::vector<float> par_fields() {
  const ProfileBlock& pb = PROFILE_BLOCK;
  const Instrument& in = INSTRUMENT;
  std::vector<float> v{pb.PKPAR(2, 1),   pb.PKPAR(2, 2), pb.PKPAR(5, 1), pb.PKPAR(6, 1), pb.RWPMAX,
                       in.ATTEN,         in.WAVEL(1),    in.WAVEL(2),    in.IRATIO,      in.MONO_2THETA,
                       in.MONO_DIHEDRAL, in.MONO_CORR,   in.RCRS(1),     in.RCRS(2),     pb.P(2),
                       pb.P(5),          pb.P(6)};
  for (int i = 1; i <= 6; ++i) v.insert(v.end(), {pb.FITLIM(i, 1), pb.FITLIM(i, 2)});
  // The integers exactly, each as its own entry (every one of them is small).
  std::vector<int32> n{in.NWAVE, in.MONO_PRESENT, in.MONO_PARALLEL, BACKGROUND_SETTINGS.BG_OPTION,
                       BACKGROUND_SETTINGS.NSTEP_BG};
  for (int i = 1; i <= 6; ++i) n.insert(n.end(), {pb.RFLAG(i), pb.DFLAG(i)});
  for (int i = 1; i <= 7; ++i) n.push_back(pb.LIMFLAG(i));
  for (int i = 1; i <= 4; ++i) n.push_back(in.PARITY(i));
  for (int i = 1; i <= 3; ++i) n.push_back(ORIENTATION.BLAXES(i));
  for (int32 k : n) v.push_back(static_cast<float>(k));
  return v;
}

class DamagedParFile : public ::testing::Test {
 protected:
  void SetUp() override {
    RESET_RECORDS();
    platform::reset();
    path_ = own_path(".par");
    log_ = own_path(".log");
  }
  void TearDown() override {
    kt::close(UNIT::PARAMETERS);
    kt::close(UNIT::LOG);
    std::remove(path_.c_str());
    std::remove(log_.c_str());
  }
  // Reads bytes as the parameter file, echoed to a log when asked. Returns
  // the message of the program end, "" when the read came back; checks that
  // the file is left as it was and that only the read's own boxes appeared.
  std::string read(const std::string& bytes, bool log) {
    platform::clear_boxes();
    kt::close(UNIT::PARAMETERS);
    write_bytes(path_, bytes);
    EXPECT_TRUE(kt::open(UNIT::PARAMETERS, path_, kt::OpenMode::READ_ONLY));
    PROGRAM_STATE.LOG_OPEN = log ? 1 : 0;
    if (log) {
      EXPECT_TRUE(kt::open(UNIT::LOG, log_, kt::OpenMode::NEW_OR_REPLACE, true));
    }
    std::string message;
    try {
      READ_PAR_FILE();
    } catch (const ProgramEnded& end) {
      EXPECT_EQ(end.status, 1);
      message = end.message;
    }
    kt::close(UNIT::PARAMETERS);
    kt::close(UNIT::LOG);
    EXPECT_TRUE(slurp(path_) == bytes) << "the parameter file was changed";
    for (const auto& b : platform::boxes()) {
      // The axis box comes before the end-of-file check for missing keywords.
      const bool own = b.text.rfind("ERROR IN PAR FILE, ILLEGAL BLAXES", 0) == 0 ||
                       (!message.empty() && b.text == message);
      EXPECT_TRUE(own) << b.title << ": " << b.text;
    }
    return message;
  }
  std::string path_, log_;
};

TEST_F(DamagedParFile, SeededDamageReadsWholeOrEndsWithItsMessage) {
  const std::string good = example("alanine.par");
  ASSERT_EQ(read(good, false), "");
  const std::vector<float> reference = par_fields();
  int ended = 0;
  for (std::uint64_t seed = 1; seed <= 600; ++seed) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    Rng rng(seed);
    const std::string message = read(damaged(good, rng), seed % 2 == 1);
    if (!message.empty()) {
      ++ended;
      EXPECT_TRUE(message == PAR_READ_ERROR || message == PAR_MISSING) << message;
    } else {
      std::vector<int32> axes{ORIENTATION.BLAXES(1), ORIENTATION.BLAXES(2), ORIENTATION.BLAXES(3)};
      for (int32& a : axes) a = a < 0 ? -a : a;
      std::sort(axes.begin(), axes.end());
      EXPECT_EQ(axes, (std::vector<int32>{1, 2, 3}));
      EXPECT_GT(INSTRUMENT.RCRS(1), 0.1f);
      EXPECT_GT(INSTRUMENT.RCRS(2), 0.1f);
      EXPECT_GT(INSTRUMENT.WAVEL(1), 0.0f);
      EXPECT_TRUE(std::isfinite(INSTRUMENT.MONO_CORR)) << INSTRUMENT.MONO_CORR;
      EXPECT_EQ(PROFILE_BLOCK.P(2), PROFILE_BLOCK.PKPAR(2, 1));
    }
    // The file read again whole gives every value it gave before the damage.
    ASSERT_EQ(read(good, false), "");
    ASSERT_EQ(par_fields(), reference);
    if (::testing::Test::HasFailure()) break;
  }
  EXPECT_GT(ended, 100);
}

// Values at the ends of what a file can spell, on single lines of the example.
TEST_F(DamagedParFile, AbsurdValues) {
  struct Case {
    std::string line;  // replaces the example's line that begins with its first four characters
    const char* message;
  };
  const Case cases[] = {
      {"WAVEL  2 1.0E39 0.71359 0.5", PAR_READ_ERROR},
      {"WAVEL  2 100000000000000000000000000000000000000000000000000E-1 0.7 0.5", PAR_READ_ERROR},
      {"WAVEL  2 1E-45 3E38 0.5", ""},                    // a ratio beyond every 32-bit real
      {"MONO 1 0.0 0.0 1\nWAVEL  2 1E-45 3E38 0.5", ""},  // the same, times the sine of 0
      {"RFLAGS 2147483648 1 1 1 1 0", PAR_READ_ERROR},
      {"PARITY -2147483648 1 1 1", ""},
      {"BLAXES -2147483648 2 3", ""},
      {"BACKGR 3 99999999999", PAR_READ_ERROR},
      {"MONO 1 0.0 0.0 -2147483648", ""},
      {"PKPAR  0.12\r0.08\t0.30", ""},
      {std::string("ATTEN  15.2\0", 12), PAR_READ_ERROR},
      {"FITLIM " + std::string(100000, '9'), PAR_READ_ERROR},
  };
  const std::string good = example("alanine.par");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line.substr(0, 80));
    std::string bytes = good;
    const std::size_t at = bytes.find("\n" + c.line.substr(0, 4)) + 1;
    ASSERT_NE(at, 0u);
    bytes.replace(at, bytes.find('\n', at) - at, c.line);
    EXPECT_EQ(read(bytes, true), c.message);
    if (!*c.message) {
      EXPECT_TRUE(std::isfinite(INSTRUMENT.MONO_CORR)) << INSTRUMENT.MONO_CORR;
    }
  }
}

// ---- The defaults file -------------------------------------------------------

class DamagedDefaults : public ::testing::Test {
 protected:
  void SetUp() override {
    RESET_RECORDS();
    dir_ = own_path("_dir/");
    ::mkdir(dir_.c_str(), 0755);
    file_ = dir_ + "Kalvoro_defaults.dat";
  }
  void TearDown() override {
    kt::close(UNIT::DEFAULTS);
    std::remove(file_.c_str());
    ::rmdir(dir_.c_str());
  }
  void read_defaults() {
    PROGRAM_STATE.DATA_DIR = "";
    READ_DEFAULTS_FOR(dir_ + "kalvoro", dir_);
    kt::close(UNIT::DEFAULTS);
  }
  std::string dir_, file_;
};

bool fits_I5(int32 v) { return v >= -9999 && v <= 99999; }

// Reading never changes the file (only the program end rewrites it); the
// data directory is an absolute one or the program's folder; and what was
// read survives the rewrite at the program end and a read of it again,
// wherever the writer's layout can hold it.
TEST_F(DamagedDefaults, SeededDamageIsReadWithoutChangingTheFile) {
  const std::string good =
      "      This is the configuration file for Kalvoro\r\n"
      "      Created on: Thu Dec 17 03:25:48 2026\r\n"
      "IN_DIR: /home/xtal/run5/\r\n"
      "FORMATS:     3    2\r\n";
  for (std::uint64_t seed = 1; seed <= 500; ++seed) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    Rng rng(seed);
    const std::string bytes = seed == 1 ? good : damaged(good, rng);
    write_bytes(file_, bytes);
    read_defaults();
    EXPECT_TRUE(slurp(file_) == bytes) << "the defaults file was changed by reading it";
    const std::string dir = PROGRAM_STATE.DATA_DIR.trimmed();
    EXPECT_TRUE(dir == dir_ || (!dir.empty() && dir[0] == '/')) << dir;
    const int32 in = PROGRAM_STATE.INPUT_FORMAT, out = PROGRAM_STATE.OUTPUT_FORMAT;
    if (seed == 1) {
      EXPECT_EQ(dir, "/home/xtal/run5/");
      EXPECT_EQ(in, 3);
      EXPECT_EQ(out, 2);
    }

    READ_DEFAULTS_FOR(dir_ + "kalvoro", dir_);
    WRITE_DEFAULTS();
    read_defaults();
    if (dir.find("    ") == std::string::npos && dir.size() <= 251) {
      EXPECT_EQ(PROGRAM_STATE.DATA_DIR.trimmed(), dir);
    }
    if (fits_I5(in) && fits_I5(out)) {
      EXPECT_EQ(PROGRAM_STATE.INPUT_FORMAT, in);
      EXPECT_EQ(PROGRAM_STATE.OUTPUT_FORMAT, out);
    }
    if (::testing::Test::HasFailure()) break;
  }
}

}  // namespace
