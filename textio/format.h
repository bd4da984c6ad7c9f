// Formatted output of record layouts: In, Fw.d, An, nX, quoted literals and
// "/", with Fortran's rules for fields too narrow for their value.
//
//   fmt(I(ISEQ, 6), I(H, 4), X(1), F(TWOTHETA, 7, 2), "   1")
//
// builds one record the way the layout (I6, I4, 1X, F7.2, "   1") does.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kalvoro::textio {

// Iw: an integer right-aligned in w columns; w asterisks when it does not fit.
struct I {
  long long value;
  int w;
};
// Fw.d: a real in w columns with d decimals, rounded from the exact binary
// value (ties to even, as gfortran does); w asterisks when it does not fit.
// Fortran's details are kept: Fw.0 keeps its decimal point ("999999."), a
// negative zero prints as zero (a small negative value keeps its sign:
// F5.2 of -0.001 is "-0.00"), and the leading zero before the point is
// dropped when the field is one short for it (F7.5 of -0.0005 is "-.00050").
struct F {
  double value;
  int w;
  int d;
};
// Ew.d: a real as 0.ddddE+xx in w columns (used where a layout asks for it).
struct E {
  double value;
  int w;
  int d;
};
// An: the text's first n bytes, or the text followed by blanks to n. The cut
// falls between whole UTF-8 characters: a character it would split is left
// out whole and its bytes are blanks ("Zürich.rfl" in A2 is "Z "), so a
// field never ends in half a character. n = 0 is a plain A: the text as it stands.
struct A {
  std::string_view text;
  int n = 0;
};
// nX: n blanks.
struct X {
  int n;
};
// Fw.d and Iw of a line that people and word-by-word readers take, not a
// fixed-column reader (the log's reports, the experiment file, the CIF): the
// field as F and I write it while the value stands in it, never asterisks,
// and never run into the word or number before it. After a letter, digit or
// point, and at the start of a record (whose first character the log takes
// for carriage control), the value keeps a blank in front; a value that does
// not stand in the field so takes fewer decimals (the last one rounded), and
// one that does not stand even with none takes the columns it needs:
//   "CELL  ", RF(90.0322, 10, 4), RF(17952.8555, 10, 4)  ->  "CELL     90.0322 17952.855"
//   A(label, 31), RI(123456, 5)                         ->  label, "123456" (or " 123456")
struct RF {
  double value;
  int w;
  int d;
};
struct RI {
  long long value;
  int w;
};

// "/": ends the current record and starts the next (only in records()).
struct Slash {};
inline constexpr Slash SLASH{};

std::string format_I(long long value, int w);
std::string format_F(double value, int w, int d);
std::string format_E(double value, int w, int d);
std::string format_A(std::string_view text, int n);
// The RF and RI fields after the text before them on the line.
std::string format_RF(std::string_view before, double value, int w, int d);
std::string format_RI(std::string_view before, long long value, int w);

namespace detail {
inline void put(std::vector<std::string>& r, const I& x) { r.back() += format_I(x.value, x.w); }
inline void put(std::vector<std::string>& r, const F& x) { r.back() += format_F(x.value, x.w, x.d); }
inline void put(std::vector<std::string>& r, const E& x) { r.back() += format_E(x.value, x.w, x.d); }
inline void put(std::vector<std::string>& r, const A& x) { r.back() += format_A(x.text, x.n); }
inline void put(std::vector<std::string>& r, const RF& x) {
  r.back() += format_RF(r.back(), x.value, x.w, x.d);
}
inline void put(std::vector<std::string>& r, const RI& x) { r.back() += format_RI(r.back(), x.value, x.w); }
inline void put(std::vector<std::string>& r, const X& x) { r.back().append(static_cast<std::size_t>(x.n), ' '); }
inline void put(std::vector<std::string>& r, const Slash&) { r.emplace_back(); }
inline void put(std::vector<std::string>& r, std::string_view literal) { r.back() += literal; }
inline void put(std::vector<std::string>& r, const char* literal) { r.back() += literal; }
inline void put(std::vector<std::string>& r, const std::string& literal) { r.back() += literal; }
}  // namespace detail

// The records of a layout; each SLASH ends one and starts the next, so a
// layout that begins or ends with "/" gives an empty first or last record.
template <class... Items>
std::vector<std::string> records(const Items&... items) {
  std::vector<std::string> r(1);
  (detail::put(r, items), ...);
  return r;
}

// One record of a layout without "/".
template <class... Items>
std::string fmt(const Items&... items) {
  std::vector<std::string> r(1);
  (detail::put(r, items), ...);
  return r.front();
}

bool write_records(int unit, const std::vector<std::string>& recs);

// Writes the records of a layout to a unit; false when a write failed.
template <class... Items>
bool write(int unit, const Items&... items) {
  return write_records(unit, records(items...));
}

}  // namespace kalvoro::textio
