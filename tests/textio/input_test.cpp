// Fixed-column and free-format input. The expected values follow Fortran's
// READ with the same edit descriptors (BN: blanks ignored in numeric fields)
// and list-directed READ, checked against gfortran 12, except that a real
// field holding nothing but a sign or a point (gfortran reads it as 0) is
// refused here as unreadable, like the same field read as an integer, and so
// is a value too large for a 32-bit real (gfortran reads Infinity).
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "support/files.h"
#include "textio/channels.h"
#include "textio/fixed_read.h"
#include "textio/list_read.h"

namespace kt = kalvoro::textio;

struct RealCase {
  const char* field;
  int d;
  bool ok;
  float expected;
};

TEST(FixedInput, RealFields) {
  const RealCase cases[] = {
      {"  12.5", 2, true, 12.5f},
      {"  1250", 2, true, 12.50f},     // two implied decimals
      {"    -5", 3, true, -0.005f},
      {" 1 2.5", 1, true, 12.5f},      // embedded blank ignored
      {"1 2 5 ", 1, true, 12.5f},      // blanks anywhere, implied decimal
      {"      ", 2, true, 0.0f},       // all blanks
      {"  +3.", 4, true, 3.0f},        // a written point wins over d
      {"1.5E2", 0, true, 150.0f},
      {"1.5D-1", 0, true, 0.15f},
      {" 15+2", 1, true, 150.0f},      // sign-only exponent: 1.5 x 10^2
      {"  .25", 3, true, 0.25f},
      {"  -.5", 0, true, -0.5f},
      {"12x4", 0, false, 0.0f},
      {"--1", 0, false, 0.0f},
      {"  .", 0, false, 0.0f},
      {"1.2.3", 0, false, 0.0f},
      {"1E", 0, false, 0.0f},
      {"1.0E-40", 0, true, 1.0e-40f},  // a denormal stays
      {"0.929-833", 3, true, 0.0f},    // below every denormal: zero, as gfortran reads it
      {"-1.0E-50", 0, true, -0.0f},
      {"4E45", 0, false, 0.0f},        // too large for a 32-bit real
  };
  for (const RealCase& c : cases) {
    float v = -99;
    const bool ok = kt::parse_real_field(c.field, c.d, v);
    EXPECT_EQ(ok, c.ok) << "'" << c.field << "'";
    if (ok && c.ok) {
      EXPECT_FLOAT_EQ(v, c.expected) << "'" << c.field << "' d=" << c.d;
    }
  }
}

TEST(FixedInput, IntegerFields) {
  const struct {
    const char* field;
    bool ok;
    long long expected;
  } cases[] = {
      {"   42", true, 42}, {"  -7 ", true, -7}, {" 1 0 ", true, 10}, {"     ", true, 0},
      {"  +3", true, 3},   {"  1.0", false, 0}, {" 4a", false, 0},   {"  -", false, 0},
  };
  for (const auto& c : cases) {
    std::int64_t v = -99;
    EXPECT_EQ(kt::parse_int_field(c.field, v), c.ok) << "'" << c.field << "'";
    if (c.ok) {
      EXPECT_EQ(v, c.expected) << "'" << c.field << "'";
    }
  }
}

TEST(FixedInput, ColumnsOfAShortRecordReadAsBlanks) {
  // (A1, I6, 3I4, F8.3) on a record cut short after the second index.
  kt::Fields f("R    17   1  -2");
  EXPECT_EQ(f.A(1), "R");
  EXPECT_EQ(f.I(6), 17);
  EXPECT_EQ(f.I(4), 1);
  EXPECT_EQ(f.I(4), -2);
  EXPECT_EQ(f.I(4), 0);
  EXPECT_FLOAT_EQ(f.F(8, 3), 0.0f);
  EXPECT_TRUE(f.ok());
  EXPECT_EQ(f.i(2, 7), 17);
  EXPECT_EQ(f.a(14, 18), "-2   ");
}

TEST(FixedInput, BadFieldIsReportedNotZeroedSilently) {
  kt::Fields f("R   1x7   1");
  const auto iseq = f.i(2, 7);
  EXPECT_EQ(iseq, 0);
  EXPECT_FALSE(f.ok());
  EXPECT_EQ(f.error(), "columns 2-7: '   1x7'");
  f.i(8, 11);  // a later good field does not clear the error
  EXPECT_FALSE(f.ok());
}

TEST(ListInput, SeparatorsNullsAndSlash) {
  std::int32_t n = -1;
  float a = -1, b = -1, c = -1;
  kt::ListRead r1(" 3, 1.5  2.5E1 ,  -4 extra");
  r1 >> n >> a >> b >> c;
  EXPECT_TRUE(r1.ok());
  EXPECT_EQ(n, 3);
  EXPECT_FLOAT_EQ(a, 1.5f);
  EXPECT_FLOAT_EQ(b, 25.0f);
  EXPECT_FLOAT_EQ(c, -4.0f);

  a = b = c = 7;
  kt::ListRead r2("1.0,,3.0");  // the empty value leaves its item alone
  r2 >> a >> b >> c;
  EXPECT_TRUE(r2.ok());
  EXPECT_FLOAT_EQ(a, 1.0f);
  EXPECT_FLOAT_EQ(b, 7.0f);
  EXPECT_FLOAT_EQ(c, 3.0f);

  a = b = 7;
  kt::ListRead r3("2*0.5");
  r3 >> a >> b;
  EXPECT_FLOAT_EQ(a, 0.5f);
  EXPECT_FLOAT_EQ(b, 0.5f);

  a = b = 7;
  kt::ListRead r4("9 / 8");
  r4 >> a >> b;
  EXPECT_TRUE(r4.ok());
  EXPECT_FLOAT_EQ(a, 9.0f);
  EXPECT_FLOAT_EQ(b, 7.0f);
}

TEST(ListInput, IntegerItemMustBeAnInteger) {
  std::int32_t n = 0;
  kt::ListRead r("2.0");
  r >> n;
  EXPECT_EQ(r.status(), kt::ListStatus::ERROR);
  float x = 0;
  kt::ListRead r2("abc");
  r2 >> x;
  EXPECT_EQ(r2.status(), kt::ListStatus::ERROR);
}

// values() counts the items that got a value: a null value, a "/" or a
// failure leaves its item without one. A quoted text is no number.
TEST(ListInput, ValuesCountsOnlyTheItemsThatGotOne) {
  struct Case {
    const char* record;
    int values;
    bool ok;
  };
  const Case cases[] = {
      {"1 2 3", 3, true},  {"1,,3", 2, true},   {"3*", 0, true},      {"2*4 5", 3, true},
      {"1 / 3", 1, true},  {",", 0, false},     {"/", 0, true},       {"1 '2' 3", 1, false},
      {"\"1.5\"", 0, false}, {"1 x 3", 1, false}, {"1 2", 2, false},  // runs out: END_OF_FILE
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    float a = 0, b = 0;
    std::int32_t n = 0;
    kt::ListRead r(c.record);
    r >> a >> n >> b;
    EXPECT_EQ(r.values(), c.values);
    EXPECT_EQ(r.ok(), c.ok);
  }
  std::string text;
  kt::ListRead t("'quoted text'");
  t >> text;
  EXPECT_TRUE(t.ok());
  EXPECT_EQ(text, "quoted text");
  EXPECT_EQ(t.values(), 1);
}

TEST(ListInput, FromOneRecordOnlyRunsOut) {
  float a = 0, b = 0, c = 5;
  kt::ListRead r("1 2");
  r >> a >> b >> c;
  EXPECT_EQ(r.status(), kt::ListStatus::END_OF_FILE);
  EXPECT_FLOAT_EQ(b, 2.0f);
  EXPECT_FLOAT_EQ(c, 5.0f);
}

TEST(ListInput, FromAChannelContinuesIntoTheNextRecord) {
  const std::string path = kalvoro::testing::own_path(".txt");
  {
    std::ofstream o(path, std::ios::binary);
    o << "U  0.1 0.2\r\n  0.3 99 98\r\nU2 1 2 3\n";
  }
  ASSERT_TRUE(kt::open(41, path, kt::OpenMode::READ_ONLY));
  std::string key;
  float u1 = 0, u2 = 0, u3 = 0;
  kt::ListRead r(41);
  r >> key >> u1 >> u2 >> u3;
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(key, "U");
  EXPECT_FLOAT_EQ(u3, 0.3f);
  // The rest of the second record (99 98) is passed over: the next read starts
  // with the third record.
  std::int32_t a = 0, b = 0, c = 0;
  kt::ListRead r2(41);
  r2 >> key >> a >> b >> c;
  EXPECT_TRUE(r2.ok());
  EXPECT_EQ(key, "U2");
  EXPECT_EQ(c, 3);
  kt::ListRead r3(41);
  r3 >> a;
  EXPECT_EQ(r3.status(), kt::ListStatus::END_OF_FILE);
  kt::close(41);
  std::remove(path.c_str());
}
