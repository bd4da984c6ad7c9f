// The Xscans files of the reader tests: the layout's terminal symbols and an
// encoder of the test's own for the count code, header and scan records
// written by their column tables, and the fixture that opens them.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "data/layout_readers.h"
#include "data/xscans_layout.h"
#include "input_layout_fixture.h"

namespace kalvoro::testing {

// The 42 terminal symbols with their values, as the layout's table lists them.
inline const std::vector<std::pair<char, int>> TERMINAL_TABLE = {
    {'0', 0},   {'1', 1},  {'2', 2},  {'3', 3},  {'4', 4},  {'5', 5},  {'6', 6},  {'7', 7},   {'8', 8},
    {'9', 9},   {'`', 10}, {'~', 11}, {'!', 12}, {'@', 13}, {'#', 14}, {'$', 15}, {'%', 16},  {'^', 17},
    {'&', 18},  {'*', 19}, {'(', 20}, {')', 21}, {'-', 22}, {'_', 23}, {'=', 24}, {'+', 25},  {'|', 26},
    {'\\', 27}, {'[', 28}, {'{', 29}, {']', 30}, {'}', 31}, {';', 32}, {':', 33}, {'\'', 34}, {'"', 35},
    {',', 36},  {'<', 37}, {'.', 38}, {'>', 39}, {'/', 40}, {'?', 41}};

// The test's own encoder: the lowest base-42 digit as the terminal, the rest
// as base-52 letters, most significant first.
inline std::string encode(std::int64_t count) {
  std::string terminal(1, TERMINAL_TABLE[static_cast<std::size_t>(count % 42)].first);
  std::int64_t q = count / 42;
  std::string letters;
  while (q > 0) {
    const int d = static_cast<int>(q % 52);
    letters.insert(letters.begin(), static_cast<char>(d < 26 ? 'A' + d : 'a' + d - 26));
    q /= 52;
  }
  return letters + terminal;
}

// Count records of at most width characters holding the encoded counts
// run together (a letter run may continue on the next record).
inline std::vector<std::string> count_records(const std::vector<std::int64_t>& counts,
                                              std::size_t width = 80) {
  std::string all;
  for (std::int64_t c : counts) all += encode(c);
  std::vector<std::string> out;
  for (std::size_t i = 0; i < all.size(); i += width) out.push_back(all.substr(i, width));
  return out;
}

class XscansLayout : public LayoutReaderFixture<READ_XSCANS_HEADER, READ_XSCANS_REFLECTION> {
 protected:
  // Decodes count records with NSTEPS = n.
  int32 decode(const std::vector<std::string>& records, int n) {
    open_input(records);
    CURRENT_REFLECTION.NSTEPS = n;
    int32 status = 5;
    READ_XSCANS_COUNTS(status);
    return status;
  }
};

inline std::string checkr(int nstd, int interval, int steps) {
  return cols("CHECKR%4d%6d%22s%3d", nstd, interval, "", steps);
}
inline std::string source(float w1, float w2) { return cols("SOURCE%18s%7.5f%3s%7.5f", "", w1, "", w2); }
inline std::string checkn(int j, int h, int k, int l) { return cols("CHECKN%6d%4d%4d%4d", j, h, k, l); }
inline std::string detect(float atten) { return cols("DETECT%40s%6.3f", "", atten); }
inline std::string scan(int seq, int h, int k, int l, float tt, float om, float phi, float chi, float width,
                        float speed) {
  return cols(" %6d%4d%4d%4d%8.2f%8.2f%8.2f%8.2f%5.2f%8.2f", seq, h, k, l, tt, om, phi, chi, width, speed);
}

// Ten steps a scan; standards (2 0 0) and (0 4 0) every 50 reflections.
inline std::vector<std::string> xscans_header(int steps = 10) {
  return {"TITLE L-alanine test crystal",
          checkr(2, 50, steps),
          source(0.70930f, 0.71359f),
          checkn(1, 2, 0, 0),
          checkn(2, 0, 4, 0),
          detect(15.2f),
          "DATA"};
}

inline std::vector<std::int64_t> ramp(int n, std::int64_t first) {
  std::vector<std::int64_t> out;
  for (int i = 0; i < n; ++i) out.push_back(first + 37 * i);
  return out;
}

}  // namespace kalvoro::testing
