// Fixed-column fields and free-format reads fed random bytes: whatever a
// damaged file puts into a record, a field either reads as the number it
// spells or is refused, no read runs past its text, and a read of a channel
// always comes to an end. The byte strings come from a small seeded generator
// of our own, so every run and every library sees the same cases.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/files.h"
#include "textio/channels.h"
#include "textio/fixed_read.h"
#include "textio/list_read.h"

namespace kt = kalvoro::textio;

namespace {

// 64-bit linear congruential steps (Knuth's MMIX constants), high bits taken.
class Bytes {
 public:
  explicit Bytes(std::uint64_t seed) : x_(seed) {}
  std::uint32_t below(std::uint32_t n) {
    x_ = x_ * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::uint32_t>((x_ >> 33) % n);
  }
  // Mostly the characters of numeric fields, now and then any byte at all.
  char field_char() {
    static const char common[] = "0123456789       +-.,/*'\"eEdDqQ\t\r";
    if (below(8) == 0) return static_cast<char>(below(256));
    return common[below(sizeof common - 1)];
  }
  std::string text(std::uint32_t max_len) {
    std::string s(below(max_len + 1), ' ');
    for (char& c : s) c = field_char();
    return s;
  }
  // A number as a file might spell it: sign, long runs of digits (leading
  // zeros too), point, exponent small or far beyond a 32-bit real, with blanks
  // strewn in, since a numeric field ignores them.
  std::string number() {
    std::string s;
    if (below(3) == 0) s += below(2) ? '-' : '+';
    const auto digits = [&](std::uint32_t max) {
      std::string d(below(max + 1), '0');
      for (char& c : d) c = static_cast<char>('0' + below(10));
      return d;
    };
    const std::string whole = below(4) == 0 ? std::string(below(50), '0') + digits(3) : digits(60);
    s += whole;
    std::string fraction;
    if (below(2)) {
      fraction = digits(12);
      s += "." + fraction;
    }
    if (whole.empty() && fraction.empty()) s += "1";
    if (below(2)) {
      static const char* const exponents[] = {"E", "e", "D", ""};
      s += exponents[below(4)];
      s += below(2) ? '-' : '+';
      static const char* const sizes[] = {"1", "5", "38", "39", "45", "46", "60", "99999999999999999999"};
      s += sizes[below(8)];
    }
    for (std::uint32_t k = below(3); k > 0; --k)
      s.insert(below(static_cast<std::uint32_t>(s.size()) + 1), " ");
    return s;
  }

 private:
  std::uint64_t x_;
};

std::string squeeze(const std::string& s) {
  std::string out;
  for (char c : s)
    if (c != ' ' && c != '\t') out += c;
  return out;
}

bool all_digits(const std::string& s, std::size_t from) {
  if (from >= s.size()) return false;
  for (std::size_t k = from; k < s.size(); ++k)
    if (s[k] < '0' || s[k] > '9') return false;
  return true;
}

// Reference for an integer field: blanks dropped, an optional sign, digits,
// within 32 bits. Unset when the text is no integer.
bool reference_int(const std::string& field, bool& ok, std::int64_t& value) {
  const std::string s = squeeze(field);
  if (s.empty()) {
    ok = true;
    value = 0;
    return true;
  }
  const std::size_t k = (s[0] == '+' || s[0] == '-') ? 1 : 0;
  if (!all_digits(s, k)) {
    ok = false;
    return true;
  }
  errno = 0;
  const long long v = std::strtoll(s.c_str(), nullptr, 10);
  ok = errno == 0 && v >= INT32_MIN && v <= INT32_MAX;
  value = v;
  return true;
}

// Reference for a real field read with no implied decimals, for the texts
// that C's strtof spells the same way (digits, an optional point, an optional
// E exponent): the value strtof gives, refused when it is too large for a
// 32-bit real. False when the text is not of that plain kind.
bool reference_real(const std::string& field, bool& ok, float& value) {
  std::string s = squeeze(field);
  std::size_t k = (!s.empty() && (s[0] == '+' || s[0] == '-')) ? 1 : 0;
  std::size_t digits = 0, points = 0;
  for (; k < s.size() && ((s[k] >= '0' && s[k] <= '9') || s[k] == '.'); ++k)
    (s[k] == '.' ? points : digits)++;
  if (digits == 0 || points > 1) return false;
  if (k < s.size()) {
    if (s[k] != 'E' && s[k] != 'e') return false;
    std::size_t e = k + 1;
    if (e < s.size() && (s[e] == '+' || s[e] == '-')) ++e;
    if (!all_digits(s, e)) return false;
  }
  errno = 0;
  value = std::strtof(s.c_str(), nullptr);
  ok = !(errno == ERANGE && std::isinf(value));
  return true;
}

TEST(FieldsRobustness, RandomBytesReadAsTheirNumberOrAreRefused) {
  Bytes rng(20261217);
  int checked_ints = 0, checked_reals = 0;
  for (int n = 0; n < 20000; ++n) {
    const std::string line = n % 2 ? rng.text(40) : rng.number();
    SCOPED_TRACE("line '" + line + "'");
    const int len = static_cast<int>(line.size());
    const int c1 = static_cast<int>(rng.below(static_cast<std::uint32_t>(len) + 6)) - 2;
    const int c2 = c1 + static_cast<int>(rng.below(30)) - 3;

    kt::Fields f(line);
    // The columns as the field reader takes them: those of c1..c2 that lie on the line.
    const int from = std::max(c1, 1), to = std::min(c2, len);
    const std::string field =
        from <= to ? line.substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(to - from + 1))
                   : std::string();
    const std::int32_t iv = f.i(c1, c2);
    bool ok = false;
    std::int64_t ref = 0;
    reference_int(field, ok, ref);
    ASSERT_EQ(f.ok(), ok) << "integer field '" << field << "'";
    if (ok) {
      ASSERT_EQ(iv, ref);
    } else {
      ASSERT_EQ(f.error().rfind("columns ", 0), 0u) << f.error();
    }
    ++checked_ints;

    kt::Fields g(line);
    const float fv = g.f(c1, c2, 0);
    ASSERT_TRUE(std::isfinite(fv)) << "real field '" << field << "'";
    float rv = 0;
    if (reference_real(field, ok, rv)) {
      ASSERT_EQ(g.ok(), ok) << "real field '" << field << "'";
      if (ok) {
        ASSERT_EQ(fv, rv) << "real field '" << field << "'";
      }
      ++checked_reals;
    }
    // A written point wins over implied decimals.
    kt::Fields h(line);
    const float dv = h.f(c1, c2, 1 + static_cast<int>(rng.below(6)));
    ASSERT_TRUE(std::isfinite(dv));
    if (field.find('.') != std::string::npos) {
      ASSERT_EQ(h.ok(), g.ok()) << "real field '" << field << "'";
      ASSERT_EQ(dv, fv) << "real field '" << field << "'";
    }

    const std::string a = f.a(c1, c2);
    ASSERT_EQ(a.size(), static_cast<std::size_t>(std::max(c2 - c1 + 1, 0)));

    // Read in sequence from the left, as a layout is: the cursor only moves on.
    kt::Fields s(line);
    for (int k = 0; k < 6; ++k) {
      const int before = s.column();
      switch (rng.below(4)) {
        case 0:
          (void)s.I(1 + static_cast<int>(rng.below(12)));
          break;
        case 1:
          (void)s.F(1 + static_cast<int>(rng.below(12)), static_cast<int>(rng.below(6)));
          break;
        case 2:
          (void)s.A(static_cast<int>(rng.below(12)));
          break;
        default:
          s.X(static_cast<int>(rng.below(5)));
          break;
      }
      ASSERT_GE(s.column(), before);
    }
  }
  EXPECT_GT(checked_ints, 10000);
  EXPECT_GT(checked_reals, 5000);
}

// A value far beyond the largest 32-bit real is refused however it is
// written: a long run of digits with a negative exponent is as large as its
// digits say, not a value too small to hold.
TEST(FieldsRobustness, LargeValueWithNegativeExponentIsRefused) {
  const std::string one_e50 = "1" + std::string(50, '0');
  const std::string refused[] = {"1E39",          one_e50 + "E-1", "-" + one_e50 + "E-1", one_e50 + ".0E-2",
                                 one_e50 + "D-9", one_e50 + "-3"};
  for (const std::string& field : refused) {
    float v = -99.0f;
    EXPECT_FALSE(kt::parse_real_field(field, 0, v)) << field << " read as " << v;
  }
  // Still zero: the same digits far below the smallest 32-bit real.
  float v = -99.0f;
  EXPECT_TRUE(kt::parse_real_field(one_e50 + "E-100", 0, v));
  EXPECT_EQ(v, 0.0f);
  EXPECT_TRUE(kt::parse_real_field("0.000000000000000000000000000000000000000000000000001E+2", 0, v));
  EXPECT_EQ(v, 0.0f);
  // And a large mantissa brought into range by its exponent is a plain value.
  EXPECT_TRUE(kt::parse_real_field(one_e50 + "E-48", 0, v));
  EXPECT_FLOAT_EQ(v, 100.0f);
}

TEST(ListReadRobustness, RandomRecordsGiveAStatusAndLeaveTheRestUnchanged) {
  Bytes rng(1966);
  int failures = 0;
  for (int n = 0; n < 20000; ++n) {
    std::string record;
    for (std::uint32_t k = rng.below(6); k > 0; --k) {
      record += rng.below(3) == 0 ? rng.text(8) : rng.number();
      record += rng.below(4) == 0 ? "," : " ";
    }
    SCOPED_TRACE("record '" + record + "'");
    const std::int32_t NO_INT = -123456;
    const float NO_REAL = -7.5f;
    std::int32_t i1 = NO_INT, i2 = NO_INT;
    float x1 = NO_REAL;
    double y1 = NO_REAL;
    std::string t1 = "unset";
    kt::ListRead r(record);
    r >> x1 >> i1 >> t1 >> y1 >> i2;
    const kt::ListStatus st = r.status();
    ASSERT_TRUE(st == kt::ListStatus::OK || st == kt::ListStatus::END_OF_FILE || st == kt::ListStatus::ERROR);
    ASSERT_TRUE(std::isfinite(x1));
    ASSERT_TRUE(std::isfinite(y1));
    if (!r.ok()) {
      ++failures;
      // The item that failed and every item after it keep their values;
      // the last one certainly was never reached with a value.
      ASSERT_EQ(i2, NO_INT);
    }
  }
  EXPECT_GT(failures, 1000);
}

// A read of a channel consumes at least one record, so reading a file of
// junk again and again comes to its end after at most one read per record.
TEST(ListReadRobustness, ReadsOfAJunkFileComeToTheEnd) {
  Bytes rng(31);
  const std::string path = kalvoro::testing::own_path(".junk");
  for (int file = 0; file < 40; ++file) {
    std::string bytes;
    int records = 0;
    for (std::uint32_t k = rng.below(30); k > 0; --k) {
      bytes += rng.below(2) ? rng.number() : rng.text(30);
      if (rng.below(5) == 0) bytes += '\0';
      bytes += rng.below(4) == 0 ? "\r\n" : "\n";
      ++records;
    }
    if (rng.below(2)) {
      bytes += rng.text(20);  // a last line without its line end
      ++records;
    }
    {
      std::ofstream out(path, std::ios::binary);
      out << bytes;
    }
    ASSERT_TRUE(kt::open(77, path, kt::OpenMode::READ_ONLY));
    int reads = 0;
    for (;;) {
      kt::ListRead r(77);
      std::int32_t i = 0;
      float x = 0;
      std::string t;
      r >> x >> i >> t >> x;
      ++reads;
      if (r.status() == kt::ListStatus::END_OF_FILE) break;
      ASSERT_LE(reads, records + 1) << "file " << file;
    }
    ASSERT_LE(reads, records + 1) << "file " << file;
    kt::close(77);
    ASSERT_EQ(kalvoro::testing::slurp(path), bytes) << "file " << file;
  }
  std::remove(path.c_str());
}

}  // namespace
