// Writing reflection files in the Standard layout (the work file, the
// standard data file export), and what a reflection must be like to be
// written as it is.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

#include "data/work_file.h"
#include "textio/channels.h"
#include "textio/format.h"

namespace kalvoro {
namespace {

using textio::A;
using textio::F;
using textio::I;

// Counts are written as I8: the writer brings the largest below this.
constexpr int32 COUNT_LIMIT = 100000000;
constexpr int COUNT_WIDTH = 8;

// A largest count above 99,999,999 divides every count by the smallest whole
// k that brings it below 100,000,000, and multiplies the time factor by k.
void rescale_counts(int32 nsteps, float& time_factor, Vec<int32, MAX_STEPS>& counts) {
  int32 m = 0;
  for (int32 i = 1; i <= nsteps; ++i) m = std::max(m, counts(i));
  if (m <= COUNT_LIMIT - 1) return;
  const int32 k = m / COUNT_LIMIT + 1;
  for (int32 i = 1; i <= nsteps; ++i) counts(i) /= k;
  time_factor *= static_cast<float>(k);
}

// The reflection record as the writer writes it (98 columns while every value fits).
std::string reflection_record(int32 iseq, const Vec<int32, 3>& hkl, float spare, const Vec<float, 4>& angles,
                              int32 nsteps, float step, float time_factor, int32 std_index, char type) {
  const char type_text[1] = {type};
  return textio::fmt("R", I{iseq, 6}, I{hkl(1), 4}, I{hkl(2), 4}, I{hkl(3), 4}, F{spare, 10, 4}, F{angles(1), 10, 4},
                     F{angles(2), 10, 4}, F{angles(3), 10, 4}, F{angles(4), 10, 4}, I{nsteps, 4}, F{step, 10, 5},
                     F{time_factor, 10, 5}, I{std_index, 4}, A{std::string_view(type_text, 1), 1});
}

}  // namespace

bool WRITE_STD_HEADER(int unit) {
  // Without an orientation matrix in use the U rows and the cell are zero,
  // which the reader takes as "no matrix": whatever UB holds then (the
  // angle matrix of a Phillips Febo header, the remains of a failed
  // refinement) is no orientation of this data set.
  const Orientation& in_use = ORIENTATION;
  const Orientation none{};
  const Orientation& o = in_use.UB_FLAG == 1 ? in_use : none;
  const Vec<float, 7>& cell = o.CELL;
  bool ok = textio::write(unit, "H");
  ok = textio::write(unit, "T ", A{PROGRAM_STATE.TITLE.view(), 60}) && ok;
  ok = textio::write(unit, "H", F{cell(1), 10, 4}, F{cell(2), 10, 4}, F{cell(3), 10, 4}, F{cell(4), 10, 4},
                     F{cell(5), 10, 4}, F{cell(6), 10, 4}) && ok;
  ok = textio::write(unit, "H") && ok;
  ok = textio::write(unit, "H") && ok;
  for (int i = 1; i <= 3; ++i)
    ok = textio::write(unit, "U", F{o.UB(i, 1), 12, 7}, F{o.UB(i, 2), 12, 7}, F{o.UB(i, 3), 12, 7}) && ok;
  ok = textio::write(unit, "A", F{INSTRUMENT.ATTEN, 10, 6}) && ok;
  ok = textio::write(unit, WORK_FILE_RECORDS::DATA) && ok;
  return ok;
}

void WRITE_STD_REFLECTION(int unit, int32& status, int32 iseq, const Vec<int32, 3>& hkl, float spare,
                          const Vec<float, 4>& angles, int32 nsteps, float step, float& time_factor,
                          int32 std_index, char type, Vec<int32, MAX_STEPS>& counts) {
  status = 1;
  if (nsteps < 0 || nsteps > MAX_STEPS) return;
  rescale_counts(nsteps, time_factor, counts);
  if (!textio::write_record(unit, reflection_record(iseq, hkl, spare, angles, nsteps, step, time_factor, std_index,
                                                     type)))
    return;
  std::string rec;
  for (int32 first = 1; first <= nsteps; first += 10) {
    const int32 last = std::min(nsteps, first + 9);
    rec.assign(1, WORK_FILE_RECORDS::COUNTS);
    for (int32 i = first; i <= last; ++i) rec += textio::format_I(counts(i), COUNT_WIDTH);
    if (!textio::write_record(unit, rec)) return;
  }
  status = 0;
}

std::string STD_REFLECTION_UNFIT(int32 iseq, const Vec<int32, 3>& hkl, const Vec<float, 4>& angles, int32 nsteps,
                                 float step, float time_factor, int32 std_index, char type,
                                 const Vec<int32, MAX_STEPS>& counts) {
  if (nsteps < 0 || nsteps > MAX_STEPS)
    return std::to_string(nsteps) + " steps: a scan holds at most " + std::to_string(MAX_STEPS);
  const unsigned char t = static_cast<unsigned char>(type);
  if (t < 32 || t == 127) return "its type letter is a control character";
  Vec<int32, MAX_STEPS> c = counts;
  float tf = time_factor;
  rescale_counts(nsteps, tf, c);
  // Each field as the writer writes it: asterisks where the value is too wide.
  const auto too_wide = [](const std::string& field) { return field.find('*') != std::string::npos; };
  const auto real = [](float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6g", static_cast<double>(v));
    return std::string(buf);
  };
  if (too_wide(textio::format_I(iseq, 6))) return "sequence number " + std::to_string(iseq) + " too wide";
  for (int i = 1; i <= 3; ++i)
    if (too_wide(textio::format_I(hkl(i), 4))) return "index " + std::to_string(hkl(i)) + " too wide";
  static const char* const ANGLE[4] = {"2theta", "omega", "chi", "phi"};
  for (int i = 1; i <= 4; ++i)
    if (!std::isfinite(angles(i)) || too_wide(textio::format_F(angles(i), 10, 4)))
      return std::string(ANGLE[i - 1]) + " " + real(angles(i)) + " too wide or no number";
  if (!std::isfinite(step) || too_wide(textio::format_F(step, 10, 5)))
    return "omega step " + real(step) + " too wide or no number";
  if (!std::isfinite(tf) || too_wide(textio::format_F(tf, 10, 5)))
    return "time factor " + real(tf) + " too wide or no number";
  if (too_wide(textio::format_I(std_index, 4))) return "standard number " + std::to_string(std_index) + " too wide";
  for (int32 i = 1; i <= nsteps; ++i)
    if (too_wide(textio::format_I(c(i), COUNT_WIDTH))) return "count " + std::to_string(c(i)) + " too wide";
  return {};
}

}  // namespace kalvoro
