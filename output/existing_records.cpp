// The layout and line ends of an integrated data file's existing records.
#include "output/existing_records.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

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

// The longest line of any record layout: an HKLF 4 record with direction
// cosines and the SIGMAS record of "Rfine extended" (80 columns); a line
// ending in CR LF holds one byte more before its line feed. Blanks after
// the record are no part of it: Fortran pads its records to the record
// length ("   1   2   3   43.59    1.82   1" and 48 blanks, or more), and
// such a line is read to its end without being held.
constexpr std::size_t LONGEST_RECORD = 80;
constexpr std::size_t CHUNK = 1 << 16;
constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";

bool blank_line(std::string_view line) { return textio::trim_right(line).empty(); }

// The bytes of a line beyond the longest record: blanks, and a CR that ends
// the line, leave it a record; anything else makes it none.
struct Overflow {
  bool bad = false;  // a byte other than a blank
  bool tab = false;  // that byte, or one before it, is a tab
  bool cr = false;   // the last byte seen is a CR (the line's end, when its LF follows)
  void take(std::string_view bytes) {
    for (const char b : bytes) {
      if (cr) bad = true;  // a CR inside the line
      cr = b == '\r';
      if (b == '\t') tab = true;
      if (b != ' ' && b != '\r') bad = true;
    }
  }
};

}  // namespace

bool END_RECORD(std::string_view line) {
  if (line.size() < 12 || line.size() > LONGEST_RECORD) return false;
  for (std::size_t c = 0; c < 12; c += 4) {
    const std::string_view field = line.substr(c, 4);
    std::int64_t index = -1;
    if (blank_line(field) || !textio::parse_int_field(field, index) || index != 0) return false;
  }
  return blank_line(line.substr(12)) || hklf4(line);
}

ExistingRecords READ_EXISTING_RECORDS(const std::string& path) {
  ExistingRecords out;
  std::FILE* fp = std::fopen(path.c_str(), "rb");
  if (!fp) {
    out.readable = false;
    return out;
  }
  bool first_end = true;
  int extended_next = 0;
  std::string line;        // the line being read: never more than a record and its CR
  Overflow beyond;         // its bytes beyond that, which are not kept
  std::int64_t line_number = 1;
  std::int64_t at = 0;     // the file offset of the next byte
  std::int64_t line_start = 0;
  std::int64_t blanks_from = -1;    // the first of the blank lines after the last other line
  std::int64_t end_record_at = -1;  // the last other line, when it is an end record
  char last = '\n';
  auto take = [&](RECORD_LAYOUT l) {
    if (out.layout == RECORD_LAYOUT::EMPTY) out.layout = l;
    else if (out.layout != l) out.layout = RECORD_LAYOUT::OTHER;
  };
  // A line of no layout because of a tab: the reason the user is told.
  auto other = [&](bool tab) {
    out.layout = RECORD_LAYOUT::OTHER;
    if (tab) out.tab_line = line_number;
  };
  auto end_line = [&]() {
    if (beyond.bad) {
      other(beyond.tab || line.find('\t') != std::string::npos);
      return;
    }
    if (beyond.cr) line += '\r';
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string_view record = textio::trim_right(line);
    if (record.empty()) {
      if (blanks_from < 0) blanks_from = line_start;
      return;
    }
    blanks_from = -1;
    if (end_record_at >= 0) out.records_after_end = true;
    end_record_at = -1;
    if (extended_next == 0 && END_RECORD(record)) {
      end_record_at = line_start;
      take(RECORD_LAYOUT::HKLF4);
      return;
    }
    const RECORD_LAYOUT layout = layout_of_line(record, extended_next);
    if (layout == RECORD_LAYOUT::OTHER) other(record.find('\t') != std::string_view::npos);
    take(layout);
  };
  std::vector<char> chunk(CHUNK);
  for (bool first_chunk = true; out.layout != RECORD_LAYOUT::OTHER; first_chunk = false) {
    const std::size_t n = std::fread(chunk.data(), 1, chunk.size(), fp);
    if (n == 0) break;
    std::size_t k = 0;
    // A UTF-8 byte-order mark (an editor's "UTF-8 with BOM") is no part of
    // the first line; records appended come after it.
    if (first_chunk && std::string_view(chunk.data(), n).substr(0, UTF8_BOM.size()) == UTF8_BOM) {
      k = UTF8_BOM.size();
      at = line_start = static_cast<std::int64_t>(k);
    }
    if (n > k) last = chunk[n - 1];
    while (k < n && out.layout != RECORD_LAYOUT::OTHER) {
      const void* lf = std::memchr(chunk.data() + k, '\n', n - k);
      const std::size_t stop = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - chunk.data()) : n;
      const std::size_t room = LONGEST_RECORD + 1 - std::min(line.size(), LONGEST_RECORD + 1);
      const std::size_t kept = std::min(room, stop - k);
      line.append(chunk.data() + k, kept);
      beyond.take(std::string_view(chunk.data() + k + kept, stop - k - kept));
      at += static_cast<std::int64_t>(stop - k);
      k = stop;
      if (!lf) {
        // A line longer than any record decides the file: no need to see its end.
        if (beyond.bad) other(beyond.tab || line.find('\t') != std::string::npos);
        break;
      }
      if (first_end)
        out.line_end = beyond.cr || (!beyond.bad && !line.empty() && line.back() == '\r') ? "\r\n" : "\n";
      first_end = false;
      end_line();
      line.clear();
      beyond = Overflow();
      ++line_number;
      ++at;
      ++k;
      line_start = at;
    }
  }
  if (std::ferror(fp)) out.readable = false;
  if (out.layout != RECORD_LAYOUT::OTHER) {
    out.owes_line_end = last != '\n';
    if (!line.empty()) end_line();
    // A main record whose three further records are missing is no whole group.
    if (extended_next > 0) out.layout = RECORD_LAYOUT::OTHER;
  }
  if (out.readable && out.layout != RECORD_LAYOUT::OTHER) {
    out.tail_start = end_record_at >= 0 ? end_record_at : blanks_from;
    if (out.tail_start >= 0 && at - out.tail_start > MAX_TAIL_BYTES) {
      out.tail_too_long = true;
    } else if (out.tail_start >= 0) {
      out.tail.resize(static_cast<std::size_t>(at - out.tail_start));
      if (fseeko(fp, out.tail_start, SEEK_SET) != 0 ||
          std::fread(out.tail.data(), 1, out.tail.size(), fp) != out.tail.size())
        out.readable = false;
    }
  }
  std::fclose(fp);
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
