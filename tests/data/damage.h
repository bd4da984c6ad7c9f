// Seeded damage for the robustness tests of the input files: a small
// generator of our own (std:: distributions differ between libraries) and the
// kinds of damage a file meets on its way (bits flipped, lines lost, doubled
// or stretched, line ends mixed, NUL bytes, numbers out of every range).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/synthetic_scan.h"

namespace kalvoro::testing {

// The shared seeded generator (SplitMix64), with a draw below n and a pick
// from a table.
class Rng : public kalvoro_test::SeededRandom {
 public:
  using SeededRandom::SeededRandom;
  std::uint32_t below(std::size_t n) { return n == 0 ? 0 : static_cast<std::uint32_t>(next() % n); }
  template <class T, std::size_t N>
  const T& pick(const T (&a)[N]) {
    return a[below(N)];
  }
};

// Where each line of a text starts; the last entry is the text's size.
inline std::vector<std::size_t> line_starts(const std::string& s) {
  std::vector<std::size_t> at{0};
  for (std::size_t k = 0; k < s.size(); ++k)
    if (s[k] == '\n' && k + 1 < s.size()) at.push_back(k + 1);
  at.push_back(s.size());
  return at;
}

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

enum Damage {
  FLIP_BIT,
  ANY_BYTE,
  TRUNCATE,
  DELETE_LINE,
  DUPLICATE_LINE,
  SWAP_LINES,
  LONG_LINE,
  LINE_ENDS,
  NUL_BYTES,
  HUGE_NUMBER,
  NON_NUMERIC,
  DAMAGE_KINDS
};

// One damage of the given kind somewhere in the text.
inline void damage(std::string& s, Damage kind, Rng& rng) {
  if (s.empty()) {
    s = std::string(1 + rng.below(3), '\0');
    return;
  }
  const std::vector<std::size_t> at = line_starts(s);
  const std::size_t lines = at.size() - 1;
  const auto line = [&](std::size_t i) { return s.substr(at[i], at[i + 1] - at[i]); };
  switch (kind) {
    case FLIP_BIT:
      s[rng.below(s.size())] ^= static_cast<char>(1u << rng.below(8));
      break;
    case ANY_BYTE:
      s[rng.below(s.size())] = static_cast<char>(rng.below(256));
      break;
    case TRUNCATE:
      s.resize(rng.below(s.size()));
      break;
    case DELETE_LINE: {
      const std::size_t i = rng.below(lines);
      s.erase(at[i], at[i + 1] - at[i]);
      break;
    }
    case DUPLICATE_LINE: {
      const std::size_t i = rng.below(lines);
      s.insert(at[i], line(i));
      break;
    }
    case SWAP_LINES: {
      const std::size_t i = rng.below(lines), j = rng.below(lines);
      if (i == j) break;
      const std::size_t a = std::min(i, j), b = std::max(i, j);
      const std::string la = line(a), lb = line(b);
      s.replace(at[b], lb.size(), la);
      s.replace(at[a], la.size(), lb);
      break;
    }
    case LONG_LINE: {
      // A record far longer than any reader looks at: a real one stretched,
      // or a run of one character.
      const std::size_t i = rng.below(lines);
      const std::size_t n = 200 + rng.below(70000);
      std::string longer = line(i);
      if (!longer.empty() && longer.back() == '\n') longer.pop_back();
      longer += rng.below(2) ? std::string(n, static_cast<char>(' ' + rng.below(95))) : std::string(n, '9');
      s.insert(at[i], longer + "\n");
      break;
    }
    case LINE_ENDS: {
      static const char* const ends[] = {"\r\n", "\r", "\n\r", "", "\n\n", "\r\r\n"};
      const char* const end = rng.pick(ends);
      for (std::size_t k = s.size(); k-- > 0;)
        if (s[k] == '\n' && rng.below(3) == 0) s.replace(k, 1, end);
      break;
    }
    case NUL_BYTES:
      for (std::uint32_t k = 1 + rng.below(4); k > 0; --k) {
        const std::size_t p = rng.below(s.size() + 1);
        if (rng.below(2))
          s.insert(p, 1, '\0');
        else if (p < s.size())
          s[p] = '\0';
      }
      break;
    case HUGE_NUMBER: {
      // A run of digits made far larger or smaller: in place (the columns
      // stay), or replaced by a longer text that shifts the rest of the line.
      std::size_t p = rng.below(s.size());
      while (p < s.size() && !is_digit(s[p])) ++p;
      if (p == s.size()) break;
      std::size_t b = p, e = p;
      while (b > 0 && is_digit(s[b - 1])) --b;
      while (e < s.size() && is_digit(s[e])) ++e;
      static const char* const texts[] = {"99999999999999999999",
                                          "2147483648",
                                          "-2147483649",
                                          "1E39",
                                          "9E99",
                                          "1E-99",
                                          "100000000000000000000000000000000000000000000000000E-1",
                                          "-0",
                                          "4294967296"};
      if (rng.below(2))
        std::fill(s.begin() + static_cast<std::ptrdiff_t>(b), s.begin() + static_cast<std::ptrdiff_t>(e),
                  '9');
      else
        s.replace(b, e - b, rng.pick(texts));
      break;
    }
    case NON_NUMERIC: {
      static const char junk[] = {'x', 'O', '*', '-', '+', '.', 'E', ',', '/', '\'', '"', '\t'};
      for (std::uint32_t k = 1 + rng.below(3); k > 0; --k) {
        const std::size_t p = rng.below(s.size());
        if (is_digit(s[p]) || s[p] == ' ') s[p] = rng.pick(junk);
      }
      break;
    }
    case DAMAGE_KINDS:
      break;
  }
}

// One to three damages of random kinds.
inline std::string damaged(const std::string& base, Rng& rng) {
  std::string s = base;
  for (std::uint32_t k = 1 + rng.below(3); k > 0; --k)
    damage(s, static_cast<Damage>(rng.below(DAMAGE_KINDS)), rng);
  return s;
}

// A file of the example data shipped with the sources.
inline std::string example(const char* name) {
  return slurp(std::string(KALVORO_SOURCE_DIR) + "/examples/" + name);
}

// Writes the bytes as they stand (NUL bytes and lone CRs included).
inline void write_bytes(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

}  // namespace kalvoro::testing
