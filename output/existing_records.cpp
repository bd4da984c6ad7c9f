// The layout and line ends of an integrated data file's existing records.
#include "output/existing_records.h"

#include <cstdint>
#include <cstdio>
#include <string_view>

#include "textio/fixed_read.h"
#include "textio/text.h"

namespace kalvoro {
namespace {

// A field of a record that must hold a number (blank is none).
bool number(std::string_view line, int c1, int c2) {
  if (static_cast<int>(line.size()) < c2) return false;
  const std::string_view field = line.substr(static_cast<std::size_t>(c1 - 1), static_cast<std::size_t>(c2 - c1 + 1));
  if (textio::trim_right(field).empty()) return false;
  float v = 0.0f;
  return textio::parse_real_field(field, 0, v);
}

bool blank(std::string_view line, int c1, int c2) {
  for (int c = c1; c <= c2; ++c)
    if (line[static_cast<std::size_t>(c - 1)] != ' ') return false;
  return true;
}

// "  1  2  3  20.000  -0.012-170.000 -30.000 43.59206390 1.81634    21.  NF1     0"
// (the key in columns 62-68 is written without its point once it needs
// seven digits: "1000005"). Returns the mark of columns 77-79, -1 for none.
int rfine_mark(std::string_view line) {
  if (line.size() != 79) return -1;
  for (int c = 1; c <= 41; c += (c < 10 ? 3 : 8))
    if (!number(line, c, c < 10 ? c + 2 : c + 7)) return -1;
  if (!blank(line, 42, 42) || !number(line, 43, 53) || !blank(line, 54, 54) || !number(line, 55, 61) ||
      !number(line, 62, 68) || !blank(line, 69, 70) || !number(line, 77, 79))
    return -1;
  std::int64_t mark = -1;
  if (!textio::parse_int_field(line.substr(76), mark)) return -1;
  return mark == 0 || mark == 3 ? static_cast<int>(mark) : -1;
}

// "   1   2   3 43.5921 1.81634   1" and the six direction cosines after it;
// other programs leave the batch number out (28 columns).
bool hklf4(std::string_view line) {
  const std::size_t n = line.size();
  if (n != 28 && n != 32 && n != 80) return false;
  for (int c = 1; c <= 9; c += 4)
    if (!number(line, c, c + 3)) return false;
  if (!number(line, 13, 20) || !number(line, 21, 28)) return false;
  if (n >= 32 && !number(line, 29, 32)) return false;
  for (int c = 33; c < static_cast<int>(n); c += 8)
    if (!number(line, c, c + 7)) return false;
  return true;
}

// The three records after each "Rfine extended" main record, in order.
constexpr std::string_view EXTENDED_LABELS[3] = {"FACTORS   ", "PARAMETERS", "SIGMAS    "};

RECORD_LAYOUT layout_of_line(std::string_view line, int& extended_next) {
  if (extended_next > 0) {
    const std::string_view label = EXTENDED_LABELS[3 - extended_next];
    --extended_next;
    return line.substr(0, label.size()) == label ? RECORD_LAYOUT::RFINE_EXTENDED : RECORD_LAYOUT::OTHER;
  }
  const int mark = rfine_mark(line);
  if (mark == 0) return RECORD_LAYOUT::RFINE;
  if (mark == 3) {
    extended_next = 3;
    return RECORD_LAYOUT::RFINE_EXTENDED;
  }
  return hklf4(line) ? RECORD_LAYOUT::HKLF4 : RECORD_LAYOUT::OTHER;
}

}  // namespace

ExistingRecords READ_EXISTING_RECORDS(const std::string& path) {
  ExistingRecords out;
  std::FILE* fp = std::fopen(path.c_str(), "rb");
  if (!fp) {
    out.readable = false;
    return out;
  }
  bool first_end = true;
  int extended_next = 0;
  std::string line;
  int ch = 0, last = '\n';
  auto end_line = [&]() {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (textio::trim_right(line).empty()) return;
    const RECORD_LAYOUT l = layout_of_line(line, extended_next);
    if (out.layout == RECORD_LAYOUT::EMPTY) out.layout = l;
    else if (out.layout != l) out.layout = RECORD_LAYOUT::OTHER;
  };
  while ((ch = std::fgetc(fp)) != EOF) {
    last = ch;
    if (ch != '\n') {
      line += static_cast<char>(ch);
      continue;
    }
    if (first_end) out.line_end = !line.empty() && line.back() == '\r' ? "\r\n" : "\n";
    first_end = false;
    end_line();
    line.clear();
  }
  if (std::ferror(fp)) out.readable = false;
  std::fclose(fp);
  out.owes_line_end = last != '\n';
  end_line();
  // A main record whose three further records are missing is no whole group.
  if (extended_next > 0) out.layout = RECORD_LAYOUT::OTHER;
  return out;
}

bool LAYOUT_TAKES(RECORD_LAYOUT layout, int32 format) {
  switch (layout) {
    case RECORD_LAYOUT::EMPTY: return true;
    case RECORD_LAYOUT::RFINE: return format == OUTPUT_FORMAT::RFINE;
    case RECORD_LAYOUT::RFINE_EXTENDED: return format == OUTPUT_FORMAT::RFINE_EXTENDED;
    case RECORD_LAYOUT::HKLF4: return format != OUTPUT_FORMAT::RFINE && format != OUTPUT_FORMAT::RFINE_EXTENDED;
    case RECORD_LAYOUT::OTHER: return false;
  }
  return false;
}

const char* LAYOUT_NAME(RECORD_LAYOUT layout) {
  switch (layout) {
    case RECORD_LAYOUT::RFINE: return "Rfine";
    case RECORD_LAYOUT::RFINE_EXTENDED: return "Rfine extended";
    case RECORD_LAYOUT::HKLF4: return "Shelx hkl";
    default: return "";
  }
}

}  // namespace kalvoro
