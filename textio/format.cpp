// Formatted output of the I, F, E, A and X edit descriptors.
#include "textio/format.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "textio/channels.h"
#include "textio/text.h"

namespace kalvoro::textio {
namespace {

std::string stars(int w) { return std::string(static_cast<std::size_t>(w > 0 ? w : 0), '*'); }

std::string right(const std::string& s, int w) {
  if (static_cast<int>(s.size()) > w) return stars(w);
  return std::string(static_cast<std::size_t>(w) - s.size(), ' ') + s;
}

// "Infinity", "Inf" or "NaN" as far as the field allows.
std::string non_finite(double value, int w) {
  if (std::isnan(value)) return right("NaN", w);
  const std::string sign = value < 0 ? "-" : "";
  if (static_cast<int>(sign.size()) + 8 <= w) return right(sign + "Infinity", w);
  return right(sign + "Inf", w);
}

// Drops the optional zero in front of the decimal point ("0.5" -> ".5",
// "-0.5" -> "-.5") when the text is too wide for w.
void drop_leading_zero(std::string& s, int w) {
  if (static_cast<int>(s.size()) <= w) return;
  const std::size_t at = (s[0] == '-') ? 1 : 0;
  if (s.size() > at + 1 && s[at] == '0' && s[at + 1] == '.') s.erase(at, 1);
}

// Whether a number written right after the last character of before would
// run into it: a word or a number ends there. At the start of a record the
// number's first character would stand in column 1, which the log takes for
// carriage control: "-100" would lose its sign there.
bool joins(std::string_view before) {
  if (before.empty()) return true;
  const char c = before.back();
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.';
}

// text right-aligned in w columns, or in as many as it needs with the blank
// in front that gap asks for.
std::string right_with_gap(const std::string& text, int w, bool gap) {
  const std::size_t width = std::max(static_cast<std::size_t>(w > 0 ? w : 0), text.size() + (gap ? 1 : 0));
  return std::string(width - text.size(), ' ') + text;
}

std::string unpadded(const std::string& field) {
  const std::size_t first = field.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : field.substr(first);
}

}  // namespace

std::string format_RF(std::string_view before, double value, int w, int d) {
  const bool gap = joins(before);
  const int room = w - (gap ? 1 : 0);
  if (!std::isfinite(value)) return right_with_gap(unpadded(non_finite(value, 9)), w, gap);
  for (int decimals = d; decimals >= 0 && room > 0; --decimals) {
    const std::string s = format_F(value, room, decimals);
    if (s.find('*') == std::string::npos) return right_with_gap(unpadded(s), w, gap);
  }
  return right_with_gap(unpadded(format_F(value, 400, 0)), w, gap);  // 400: the widest double
}

std::string format_RI(std::string_view before, long long value, int w) {
  return right_with_gap(std::to_string(value), w, joins(before));
}

std::string format_I(long long value, int w) {
  return right(std::to_string(value), w);
}

std::string format_F(double value, int w, int d) {
  if (!std::isfinite(value)) return non_finite(value, w);
  if (value == 0.0) value = 0.0;  // a negative zero prints as zero
  const int n = std::snprintf(nullptr, 0, "%.*f", d, value);
  std::string s(static_cast<std::size_t>(n) + 1, '\0');
  std::snprintf(s.data(), s.size(), "%.*f", d, value);
  s.resize(static_cast<std::size_t>(n));
  if (d == 0)
    s += '.';  // and the zero before it stays: F2.0 of -0.3 is "**", not "-."
  else
    drop_leading_zero(s, w);
  return right(s, w);
}

std::string format_E(double value, int w, int d) {
  if (!std::isfinite(value)) return non_finite(value, w);
  if (value == 0.0) value = 0.0;
  std::string mantissa;
  int exponent = 0;
  if (value != 0.0 && d > 0) {
    // d significant digits as d.ddd e x, then shifted to 0.dddd E x+1.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*e", d - 1, std::fabs(value));
    const char* e = buf;
    while (*e && *e != 'e') ++e;
    exponent = std::atoi(e + 1) + 1;
    for (const char* p = buf; p < e; ++p)
      if (*p != '.') mantissa += *p;
  } else {
    mantissa.assign(static_cast<std::size_t>(d > 0 ? d : 0), '0');
  }
  std::string s = value < 0 ? "-0." : "0.";
  s += mantissa;
  char ex[16];
  const int ae = std::abs(exponent);
  if (ae <= 99) std::snprintf(ex, sizeof ex, "E%c%02d", exponent < 0 ? '-' : '+', ae);
  else if (ae <= 999) std::snprintf(ex, sizeof ex, "%c%03d", exponent < 0 ? '-' : '+', ae);
  else return stars(w);
  s += ex;
  drop_leading_zero(s, w);
  return right(s, w);
}

std::string format_A(std::string_view text, int n) {
  if (n <= 0) return std::string(text);
  std::string s(utf8_prefix(text, static_cast<std::size_t>(n)));
  s.resize(static_cast<std::size_t>(n), ' ');
  return s;
}

bool write_records(int unit, const std::vector<std::string>& recs) {
  bool ok = true;
  for (const std::string& r : recs) ok = write_record(unit, r) && ok;
  return end_block(unit) && ok;
}

}  // namespace kalvoro::textio
