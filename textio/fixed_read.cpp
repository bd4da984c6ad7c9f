// Fixed-column input with Fortran's rules for numeric fields.
#include "textio/fixed_read.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>

namespace kalvoro::textio {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The field's characters without blanks (blanks are ignored wherever they
// stand in a numeric field, so "1 2" reads 12).
std::string squeeze(std::string_view field) {
  std::string s;
  s.reserve(field.size());
  for (char c : field)
    if (c != ' ' && c != '\t') s += c;
  return s;
}

// Rewrites a Fortran real field as a text from_chars takes: sign, digits with
// the point where it stands (or d implied decimals), and an exponent written
// as E, D, e, d or as a bare sign ("1.5+3"). Empty result: not a number.
std::string normalise_real(std::string_view field, int d) {
  const std::string s = squeeze(field);
  if (s.empty()) return "0";
  std::size_t k = 0;
  std::string sign;
  if (s[k] == '+' || s[k] == '-') { if (s[k] == '-') sign = "-"; ++k; }
  std::string digits;
  int point = -1;  // digits before the point
  for (; k < s.size(); ++k) {
    if (is_digit(s[k])) digits += s[k];
    else if (s[k] == '.' && point < 0) point = static_cast<int>(digits.size());
    else break;
  }
  if (digits.empty()) return {};
  std::string exponent;
  if (k < s.size()) {
    const char c = s[k];
    if (c == 'E' || c == 'e' || c == 'D' || c == 'd' || c == 'Q' || c == 'q') ++k;
    else if (c != '+' && c != '-') return {};
    if (k < s.size() && (s[k] == '+' || s[k] == '-')) exponent += s[k++];
    std::size_t first = k;
    for (; k < s.size() && is_digit(s[k]); ++k) exponent += s[k];
    if (k == first || k != s.size()) return {};
  }
  if (point < 0) {
    // No point written: the last d digits are decimals.
    const int n = static_cast<int>(digits.size());
    if (d >= n) digits.insert(0, static_cast<std::size_t>(d - n + 1), '0');
    point = static_cast<int>(digits.size()) - d;
  }
  std::string whole = digits.substr(0, static_cast<std::size_t>(point));
  std::string fraction = digits.substr(static_cast<std::size_t>(point));
  std::string out = sign + (whole.empty() ? "0" : whole) + "." + (fraction.empty() ? "0" : fraction);
  if (!exponent.empty()) out += "e" + exponent;
  return out;
}

// For a text out of the target's range: whether it lies beyond the largest
// value (true) or below the smallest denormal (false). t is as normalise_real
// writes it, "-123.45e-6"; the power of ten of its first non-zero digit
// decides, since nothing out of range lies near 10^0. The exponent is held at
// a bound far beyond either end, so a run of exponent digits cannot overflow.
bool beyond_largest(std::string_view t) {
  const std::size_t e = t.find('e');
  const std::string_view mantissa = t.substr(0, e);
  std::int64_t exponent = 0;
  if (e != std::string_view::npos) {
    std::size_t k = e + 1;
    const bool negative = k < t.size() && t[k] == '-';
    if (k < t.size() && (t[k] == '-' || t[k] == '+')) ++k;
    for (; k < t.size(); ++k) exponent = std::min<std::int64_t>(exponent * 10 + (t[k] - '0'), 1000000);
    if (negative) exponent = -exponent;
  }
  const std::size_t point = mantissa.find('.');
  for (std::size_t k = 0; k < mantissa.size(); ++k) {
    if (!is_digit(mantissa[k]) || mantissa[k] == '0') continue;
    const auto before = static_cast<std::int64_t>(point), at = static_cast<std::int64_t>(k);
    const std::int64_t lead = at < before ? before - at - 1 : before - at;  // 10^lead
    return lead + exponent > 0;
  }
  return false;
}

template <class Real>
bool parse_real(std::string_view field, int d, Real& value) {
  const std::string t = normalise_real(field, d);
  if (t.empty()) return false;
  // from_chars rounds the decimal text straight to the target precision, as
  // a Fortran read into a REAL does (no double rounding through double).
  Real x{};
  const auto r = std::from_chars(t.data(), t.data() + t.size(), x);
  if (r.ec == std::errc::result_out_of_range && r.ptr == t.data() + t.size() && !beyond_largest(t)) {
    // Too small even for a denormal ("0.929-833"): zero, as a Fortran read
    // gives it. Too large stays an error, however it is written: fifty digits
    // with the exponent -1 are as large as their digits say.
    value = t[0] == '-' ? -Real(0) : Real(0);
    return true;
  }
  if (r.ec != std::errc() || r.ptr != t.data() + t.size()) return false;
  value = x;
  return true;
}

}  // namespace

bool parse_int_field(std::string_view field, std::int64_t& value) {
  const std::string s = squeeze(field);
  if (s.empty()) { value = 0; return true; }
  std::size_t k = (s[0] == '+' || s[0] == '-') ? 1 : 0;
  if (k == s.size()) return false;
  for (std::size_t j = k; j < s.size(); ++j)
    if (!is_digit(s[j])) return false;
  std::int64_t x = 0;
  const auto r = std::from_chars(s.data() + k, s.data() + s.size(), x);
  if (r.ec != std::errc()) return false;
  value = s[0] == '-' ? -x : x;
  return true;
}

bool parse_real_field(std::string_view field, int d, float& value) { return parse_real(field, d, value); }
bool parse_real_field(std::string_view field, int d, double& value) { return parse_real(field, d, value); }

std::string_view Fields::columns(int c1, int c2) const {
  if (c1 < 1) c1 = 1;
  if (c2 < c1) return {};
  const auto len = static_cast<int>(line_.size());
  if (c1 > len) return {};
  const int last = c2 < len ? c2 : len;
  return line_.substr(static_cast<std::size_t>(c1 - 1), static_cast<std::size_t>(last - c1 + 1));
}

void Fields::fail(int c1, int c2) {
  if (!error_.empty()) return;
  error_ = "columns " + std::to_string(c1) + "-" + std::to_string(c2) + ": '" +
           std::string(columns(c1, c2)) + "'";
}

std::int32_t Fields::i(int c1, int c2) {
  std::int64_t v = 0;
  if (!parse_int_field(columns(c1, c2), v) || v < std::numeric_limits<std::int32_t>::min() ||
      v > std::numeric_limits<std::int32_t>::max()) {
    fail(c1, c2);
    return 0;
  }
  return static_cast<std::int32_t>(v);
}

float Fields::f(int c1, int c2, int d) {
  float v = 0;
  if (!parse_real_field(columns(c1, c2), d, v)) {
    fail(c1, c2);
    return 0;
  }
  return v;
}

std::string Fields::a(int c1, int c2) const {
  std::string s(columns(c1, c2));
  if (c2 >= c1) s.resize(static_cast<std::size_t>(c2 - c1 + 1), ' ');
  return s;
}

std::int32_t Fields::I(int w) {
  const std::int32_t v = i(col_, col_ + w - 1);
  col_ += w;
  return v;
}

float Fields::F(int w, int d) {
  const float v = f(col_, col_ + w - 1, d);
  col_ += w;
  return v;
}

std::string Fields::A(int w) {
  std::string s = a(col_, col_ + w - 1);
  col_ += w;
  return s;
}

}  // namespace kalvoro::textio
