// Reading the Stoe step-scan layout (*.d00): a keyword header ended by
// "DATA", then per reflection one free-format record and its "P" count records.
//
//   TITL  L-alanine, 293 K
//   WAVE   2  0.70930  0.71359
//   SCAN   1.20  0.35  0.02
//   STDS   2  0.0   2  0  0   0  4  0
//   DATA
//     1  0  0  0 0.0 0.0 0 0  20  0  0.0 0  6.741  3.370  0.000  0.000
//   P5 101 102 140 103 100
//      0  0  0 ...
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "data/layout_readers.h"
#include "data/layout_standards.h"
#include "shell/program_end.h"
#include "textio/channels.h"
#include "textio/fixed_read.h"
#include "textio/list_read.h"
#include "textio/text.h"

namespace kalvoro {
namespace {

using textio::ReadResult;

constexpr int HEADER_WIDTH = 80;
constexpr int REFLECTION_WIDTH = 100;
constexpr int32 STANDARD_TYPE_CODE = 40;
constexpr int REFLECTION_VALUES = 16;

constexpr const char* MSG_EOF = "Unexpected end of file";
constexpr const char* MSG_HEADER = "Error reading file header";

[[noreturn]] void header_error() { END_PROGRAM(MSG_HEADER); }

// The values of a free-format record: runs of characters between blanks and
// commas. Each value is taken whole and the scan goes on after it.
std::vector<std::string_view> split_values(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t k = 0;
  const auto separator = [](char c) { return c == ' ' || c == ',' || c == '\t'; };
  while (k < text.size()) {
    while (k < text.size() && separator(text[k])) ++k;
    const std::size_t start = k;
    while (k < text.size() && !separator(text[k])) ++k;
    if (k > start) out.push_back(text.substr(start, k - start));
  }
  return out;
}

bool int_value(std::string_view text, int32& value) {
  std::int64_t v = 0;
  if (!textio::parse_int_field(text, v) || v < INT32_MIN || v > INT32_MAX) return false;
  value = static_cast<int32>(v);
  return true;
}

bool real_value(std::string_view text, float& value) { return textio::parse_real_field(text, 0, value); }

// Applies the values of one keyword record (columns 5 to 80); tells whether
// it was a "SCAN" record.
bool read_keyword(std::string_view keyword, const std::string& line) {
  textio::ListRead r(std::string_view(line).substr(4));
  if (keyword == "WAVE") {
    std::string unused;
    float w1 = 0, w2 = 0;
    r >> unused >> w1 >> w2;
    // A wavelength of 0 or less would make every alpha2 shift meaningless.
    if (!r.ok() || !(w1 > 0.0f) || !(w2 > 0.0f)) header_error();
    INSTRUMENT.WAVEL(1) = w1;
    INSTRUMENT.WAVEL(2) = w2;
  } else if (keyword == "SCAN") {
    r >> SCAN_HEADER.SCAN_WIDTH_AB(1) >> SCAN_HEADER.SCAN_WIDTH_AB(2) >> CURRENT_REFLECTION.STEP;
    if (!r.ok()) header_error();
    return true;
  } else if (keyword == "STDS") {
    int32 n = 0;
    float unused = 0;
    r >> n >> unused;
    // More standards than the record holds, or a negative count, is no
    // header this program can use.
    if (!r.ok() || n < 0 || n > MAX_STANDARDS) header_error();
    for (int32 i = 1; i <= n; ++i) r >> STANDARDS.STDHKL(i, 1) >> STANDARDS.STDHKL(i, 2) >> STANDARDS.STDHKL(i, 3);
    if (!r.ok()) header_error();
    STANDARDS.NSTD = n;
  }
  return false;
}

// The "P" records of one reflection. values gets every number after the
// "P"s (the first is not a count); too_many is set, and nothing more kept,
// once there are more than the first value and MAX_STEPS counts. Returns 0
// (the end of the file ends the block as the next record does), or 11 for a
// value that cannot be read.
struct CountBlock {
  std::vector<float> values;
  int records = 0;
  bool too_many = false;
};

int32 read_count_records(CountBlock& block) {
  std::string line;
  for (;;) {
    const ReadResult got = textio::read_record(UNIT::INPUT, line, REFLECTION_WIDTH);
    if (got == ReadResult::END_OF_FILE) return READ_STATUS::READ;
    if (got == ReadResult::ERROR) return READ_STATUS::READ_ERROR;
    if (line[0] != 'P') {
      // The record after the counts belongs to the next call.
      textio::backspace(UNIT::INPUT);
      return READ_STATUS::READ;
    }
    ++block.records;
    for (std::string_view text : split_values(std::string_view(line).substr(1))) {
      float v = 0;
      if (!real_value(text, v)) return READ_STATUS::READ_ERROR;
      if (block.values.size() > static_cast<std::size_t>(MAX_STEPS)) {
        block.too_many = true;
      } else {
        block.values.push_back(v);
      }
    }
  }
}

// The number of steps the count block begins with ("P71 49 47 45 ..." for a
// scan of 71 steps); 0 when that first value is no whole number of steps.
float declared_steps(const CountBlock& block) {
  if (block.values.empty()) return 0;
  const float v = block.values.front();
  return v >= 1.0f && v == std::floor(v) ? v : 0.0f;
}

// Passes over the "P" records that follow a reflection record whose values
// could not all be taken; tells whether there were any.
bool skip_count_records() {
  CountBlock block;
  return read_count_records(block) == READ_STATUS::READ && block.records > 0;
}

}  // namespace

void READ_STOE_HEADER(int32& status) {
  status = 0;
  bool step_given = false;
  std::string line;
  for (;;) {
    const ReadResult got = textio::read_record(UNIT::INPUT, line, HEADER_WIDTH);
    if (got == ReadResult::END_OF_FILE) END_PROGRAM(MSG_EOF);
    if (got == ReadResult::ERROR) header_error();
    // Lower-case keywords are found; the bytes of a UTF-8 character (a title
    // begun right after "TITL") are left as they are.
    for (std::size_t c = 0; c < 6; ++c)
      if (static_cast<unsigned char>(line[c]) < 128) line[c] = textio::to_upper(line[c]);
    if (line.compare(0, 4, "    ") == 0) continue;
    // The keywords are looked for anywhere in the record, in this order; the
    // first found decides ("TITL SCAN OF ..." is a title).
    for (const char* keyword : {"TITL", "WAVE", "SCAN", "DATA", "STDS"}) {
      if (line.find(keyword) == std::string::npos) continue;
      const std::string_view k(keyword);
      if (k == "TITL") {
        PROGRAM_STATE.TITLE = textio::utf8_prefix(std::string_view(line).substr(4), 60);
      } else if (k == "DATA") {
        CURRENT_REFLECTION.ISEQ = 0;
        // The step of every scan comes from the "SCAN" record alone: without
        // one (or with a step of 0) the scans would be written with the step
        // of whatever reflection was loaded last, or none.
        const float step = CURRENT_REFLECTION.STEP;
        if (!step_given || step == 0.0f || !std::isfinite(step)) status = 1;
        return;
      } else {
        step_given = read_keyword(k, line) || step_given;
      }
      break;
    }
  }
}

void READ_STOE_REFLECTION(int32& status) {
  status = READ_STATUS::READ;
  CurrentReflection& r = CURRENT_REFLECTION;
  std::string line;
  for (;;) {
    const ReadResult got = textio::read_record(UNIT::INPUT, line, REFLECTION_WIDTH);
    if (got == ReadResult::END_OF_FILE) { status = READ_STATUS::END_OF_DATA; return; }
    if (got == ReadResult::ERROR) { status = READ_STATUS::READ_ERROR; return; }
    // A tab in column 1 (an editor's for the leading blanks) is a blank too.
    if (line[0] == ' ' || line[0] == '\t') break;
  }
  // Such a record was once passed over unseen: one that cannot be read is
  // reported as a reflection lost (its count records are passed over by the
  // next call), not taken for a damaged file.
  const bool tab_led = line[0] == '\t';

  const std::vector<std::string_view> v = split_values(std::string_view(line).substr(1));
  if (v.size() < static_cast<std::size_t>(REFLECTION_VALUES)) {
    // A short record ends the data ("   0   0   0" is the usual end record).
    // One followed by count records, though, is a reflection cut short in
    // the middle of the file: it is reported as skipped, not taken for the
    // end while every reflection after it is lost.
    int32 h = 0, k = 0, l = 0;
    const bool end_record =
        v.size() >= 3 && int_value(v[0], h) && int_value(v[1], k) && int_value(v[2], l) && h == 0 && k == 0 && l == 0;
    status = !end_record && skip_count_records() ? READ_STATUS::SKIPPED : READ_STATUS::END_OF_DATA;
    return;
  }

  // H K L, type code, 2 reals, 2 integers, counting time, attenuator flag,
  // a real, an integer, 2theta, omega, chi, phi.
  int32 type_code = 0, counting_time = 0, attenuator = 0, unused_i = 0;
  float unused_f = 0;
  bool ok = int_value(v[0], r.HKL(1)) && int_value(v[1], r.HKL(2)) && int_value(v[2], r.HKL(3)) &&
            int_value(v[3], type_code) && real_value(v[4], unused_f) && real_value(v[5], unused_f) &&
            int_value(v[6], unused_i) && int_value(v[7], unused_i) && int_value(v[8], counting_time) &&
            int_value(v[9], attenuator) && real_value(v[10], unused_f) && int_value(v[11], unused_i);
  for (int i = 1; ok && i <= 4; ++i) ok = real_value(v[static_cast<std::size_t>(11 + i)], r.ANGLES(i));
  if (!ok) {
    status = tab_led ? READ_STATUS::SKIPPED : READ_STATUS::READ_ERROR;
    return;
  }
  if (r.HKL(1) == 0 && r.HKL(2) == 0 && r.HKL(3) == 0) { status = READ_STATUS::END_OF_DATA; return; }

  r.ISEQ = r.ISEQ + 1;
  const bool standard = type_code == STANDARD_TYPE_CODE;
  r.STD_INDEX = standard ? FIND_HEADER_STANDARD() : 0;

  CountBlock block;
  status = read_count_records(block);
  if (status != READ_STATUS::READ) return;
  // The file may end right after the last count record: that reflection is
  // whole when it has the steps its block begins with. A reflection without
  // a single count (the file ending, or the next reflection following,
  // straight after its record) is not, nor one cut short (the file ends
  // inside it, or count records are missing), nor one with more counts than
  // a scan holds.
  const int n = static_cast<int>(block.values.size()) - 1;
  if (n < 1 || block.too_many || counting_time <= 0 || static_cast<float>(n) < declared_steps(block)) {
    status = READ_STATUS::SKIPPED;
    return;
  }
  for (int i = 1; i <= n; ++i) r.COUNTS(i) = block.values[static_cast<std::size_t>(i)];
  r.NSTEPS = n;

  r.STEP_TIME = static_cast<float>(counting_time) / static_cast<float>(r.NSTEPS);
  const float scale = attenuator == 0 ? 1.0f : INSTRUMENT.ATTEN;
  r.TIME_FACTOR = scale / r.STEP_TIME;
  r.TYPE = standard ? REFLECTION_TYPE::STANDARD : attenuator == 0 ? REFLECTION_TYPE::NORMAL : REFLECTION_TYPE::FILTERED;
  r.ANGLES(2) = r.ANGLES(2) - r.ANGLES(1) * 0.5f;
}

}  // namespace kalvoro
