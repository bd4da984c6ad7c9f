// Fixed-column input: fields taken from the columns a layout assigns, with
// Fortran's reading rules. Blanks in a numeric field are ignored wherever they
// stand, a blank field is 0, a sign may precede the digits, and a real field
// Fw.d written without a decimal point has d implied decimals (a written
// point wins). A record shorter than the layout reads as if blank-padded.
//
//   Fields f(line);
//   ISEQ = f.i(2, 7);  STEP = f.f(60, 67, 4);
//   if (!f.ok()) ... f.error() names the first bad field
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kalvoro::textio {

// Parses one numeric field's text; false when it is not a number of that kind.
bool parse_int_field(std::string_view field, std::int64_t& value);
bool parse_real_field(std::string_view field, int d, float& value);
bool parse_real_field(std::string_view field, int d, double& value);

class Fields {
 public:
  explicit Fields(std::string_view line) : line_(line) {}

  // By columns c1..c2, 1-based and inclusive, as the layout tables give them.
  std::int32_t i(int c1, int c2);
  float f(int c1, int c2, int d);
  std::string a(int c1, int c2) const;

  // In sequence from a cursor that starts at column 1, as a layout is read
  // from left to right: (I6, 3I4, 1X, F8.3) is I(6) I(4) I(4) I(4) X(1) F(8, 3).
  std::int32_t I(int w);
  float F(int w, int d);
  std::string A(int w);
  void X(int n) { col_ += n; }
  void T(int col) { col_ = col; }  // go to column col
  int column() const { return col_; }

  // False once any field could not be read; the bad field reads as 0.
  bool ok() const { return error_.empty(); }
  // The first bad field: its columns and its text, e.g. "columns 8-11: '12x4'".
  const std::string& error() const { return error_; }

 private:
  std::string_view columns(int c1, int c2) const;
  void fail(int c1, int c2);

  std::string_view line_;
  int col_ = 1;
  std::string error_;
};

}  // namespace kalvoro::textio
