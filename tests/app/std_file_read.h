// A reader of the Standard layout by its column table, none of the program's
// code: the files the program exports ("Write Std datafile") are read back
// with it.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/session_run.h"

namespace kalvoro::testing {

// The end of a session that exports the data set in use to out.rfl ("Write
// Std datafile") and leaves.
inline const std::string EXPORT_AND_EXIT =
    "menu \"File/Write Std datafile\"\n"
    "open \"Create Standard Data File\" \"out\"\n"
    "expect box \"KALVORO\" \"Standard data file written successfully\"\n"
    "menu \"File/Exit\"\n"
    "answer yes\n";


struct StdReflection {
  long iseq = 0;
  long hkl[3] = {};
  double angles[4] = {};
  long nsteps = 0;
  double step = 0, time_factor = 0;
  long std_index = 0;
  char type = ' ';
  std::vector<long> counts;
};

struct StdFile {
  std::string title;  // columns 3 to 62 of the "T" record
  std::vector<StdReflection> reflections;
  std::string fault;  // the first record that does not fit the layout
};

// Columns c1 to c2 (1-based, inclusive) as a number that fills the field.
inline bool std_field_number(const std::string& line, int c1, int c2, double& value) {
  if (static_cast<int>(line.size()) < c2) return false;
  const std::string f = line.substr(static_cast<std::size_t>(c1 - 1), static_cast<std::size_t>(c2 - c1 + 1));
  char* end = nullptr;
  value = std::strtod(f.c_str(), &end);
  if (end == f.c_str()) return false;
  while (*end == ' ') ++end;
  return *end == '\0';
}

inline long std_field_whole(const std::string& line, int c1, int c2, bool& ok) {
  double v = 0;
  ok = ok && std_field_number(line, c1, c2, v) && v == static_cast<long>(v);
  return static_cast<long>(v);
}

// "R" records (I6, 3I4, F10.4 spare, 4F10.4, I4, 2F10.5, I4, A1) after the
// "DATA" line, each followed by its "S" records of up to ten I8 counts.
inline StdFile read_standard(const std::string& text) {
  StdFile out;
  const std::vector<std::string> lines = lines_of(text);
  std::size_t k = 0;
  for (; k < lines.size() && lines[k].rfind("DATA", 0) != 0; ++k)
    if (lines[k].rfind("T ", 0) == 0) out.title = lines[k].substr(2);
  for (++k; k < lines.size(); ++k) {
    const std::string& l = lines[k];
    bool ok = l.size() == 98 && l[0] == 'R';
    StdReflection r;
    r.iseq = std_field_whole(l, 2, 7, ok);
    for (int i = 0; i < 3; ++i) r.hkl[i] = std_field_whole(l, 8 + 4 * i, 11 + 4 * i, ok);
    for (int i = 0; i < 4; ++i) ok = ok && std_field_number(l, 30 + 10 * i, 39 + 10 * i, r.angles[i]);
    r.nsteps = std_field_whole(l, 70, 73, ok);
    ok = ok && std_field_number(l, 74, 83, r.step) && std_field_number(l, 84, 93, r.time_factor);
    r.std_index = std_field_whole(l, 94, 97, ok);
    if (!ok) {
      out.fault = l;
      return out;
    }
    r.type = l[97];
    while (static_cast<long>(r.counts.size()) < r.nsteps) {
      const std::string& s = ++k < lines.size() ? lines[k] : std::string();
      const long in_record = std::min(10L, r.nsteps - static_cast<long>(r.counts.size()));
      bool counts_ok = !s.empty() && s[0] == 'S' && static_cast<long>(s.size()) == 1 + 8 * in_record;
      for (long j = 0; counts_ok && j < in_record; ++j)
        r.counts.push_back(std_field_whole(s, static_cast<int>(2 + 8 * j), static_cast<int>(9 + 8 * j), counts_ok));
      if (!counts_ok) {
        out.fault = s;
        return out;
      }
    }
    out.reflections.push_back(r);
  }
  return out;
}

}  // namespace kalvoro::testing
