// One-based vectors, column-major matrices and fixed-length texts, so that the
// algorithms read with the indices of their derivations: COUNTS(i), UB(i,j).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace kalvoro {

// Index checks are compiled into Debug and sanitizer builds (KALVORO_CHECK_BOUNDS);
// release builds index the storage directly.
[[noreturn]] inline void index_out_of_range(const char* what, long i, long lo, long hi) {
  std::fprintf(stderr, "kalvoro: %s index %ld outside %ld..%ld\n", what, i, lo, hi);
  std::abort();
}

#ifdef KALVORO_CHECK_BOUNDS
#define KALVORO_CHECK_INDEX(what, i, lo, hi) \
  do { if ((i) < (lo) || (i) > (hi)) ::kalvoro::index_out_of_range(what, (i), (lo), (hi)); } while (0)
#else
#define KALVORO_CHECK_INDEX(what, i, lo, hi) do {} while (0)
#endif

// Vec<T, N>: N elements addressed 1..N. Zero-initialised; an aggregate, so
// records holding it can be value-initialised and copied as a whole.
template <class T, int N>
struct Vec {
  T v[N] = {};

  T& operator()(int i) { KALVORO_CHECK_INDEX("vector", i, 1, N); return v[i - 1]; }
  const T& operator()(int i) const { KALVORO_CHECK_INDEX("vector", i, 1, N); return v[i - 1]; }
  static constexpr int size() { return N; }
  T* data() { return v; }
  const T* data() const { return v; }
  void fill(const T& x) { std::fill(v, v + N, x); }
};

// Mat<T, R, C>: R x C elements addressed (i, j), stored column by column
// (first index fastest), as the Fortran-style routines expect their storage.
template <class T, int R, int C>
struct Mat {
  T v[R * C] = {};

  T& operator()(int i, int j) {
    KALVORO_CHECK_INDEX("matrix row", i, 1, R);
    KALVORO_CHECK_INDEX("matrix column", j, 1, C);
    return v[(i - 1) + (j - 1) * R];
  }
  const T& operator()(int i, int j) const {
    KALVORO_CHECK_INDEX("matrix row", i, 1, R);
    KALVORO_CHECK_INDEX("matrix column", j, 1, C);
    return v[(i - 1) + (j - 1) * R];
  }
  static constexpr int rows() { return R; }
  static constexpr int cols() { return C; }
  T* data() { return v; }
  const T* data() const { return v; }
  void fill(const T& x) { std::fill(v, v + R * C, x); }
};

// MatView<T>: a one-based column-major window on storage with leading
// dimension ld, for routines that take "a matrix of order n held in an array
// dimensioned (ld, *)".
template <class T>
struct MatView {
  T* p;
  int ld;
  int nrows;
  int ncols;

  template <int R, int C>
  MatView(Mat<T, R, C>& m) : p(m.data()), ld(R), nrows(R), ncols(C) {}  // NOLINT: implicit on purpose
  MatView(T* storage, int leading, int r, int c) : p(storage), ld(leading), nrows(r), ncols(c) {}

  T& operator()(int i, int j) const {
    KALVORO_CHECK_INDEX("matrix row", i, 1, nrows);
    KALVORO_CHECK_INDEX("matrix column", j, 1, ncols);
    return p[(i - 1) + static_cast<std::ptrdiff_t>(j - 1) * ld];
  }
};

// VecView<T>: a one-based window on n elements.
template <class T>
struct VecView {
  T* p;
  int n;

  template <int N>
  VecView(Vec<T, N>& x) : p(x.data()), n(N) {}  // NOLINT: implicit on purpose
  VecView(T* storage, int count) : p(storage), n(count) {}

  T& operator()(int i) const { KALVORO_CHECK_INDEX("vector", i, 1, n); return p[i - 1]; }
};

// Text<N>: a fixed-length text of N characters, blank-padded, as the records
// hold their names and titles. Assignment truncates or pads, like a Fortran
// CHARACTER*N variable.
template <int N>
struct Text {
  char c[N];

  Text() { std::fill(c, c + N, ' '); }
  Text(std::string_view s) { assign(s); }  // NOLINT: implicit on purpose

  Text& operator=(std::string_view s) { assign(s); return *this; }
  void assign(std::string_view s) {
    const std::size_t n = std::min<std::size_t>(s.size(), N);
    std::copy(s.data(), s.data() + n, c);
    std::fill(c + n, c + N, ' ');
  }
  char& operator()(int i) { KALVORO_CHECK_INDEX("text", i, 1, N); return c[i - 1]; }
  char operator()(int i) const { KALVORO_CHECK_INDEX("text", i, 1, N); return c[i - 1]; }
  static constexpr int size() { return N; }
  std::string_view view() const { return std::string_view(c, N); }
  std::string str() const { return std::string(c, N); }
  // The text without its trailing blanks (Fortran's TRIM).
  std::string trimmed() const {
    int n = N;
    while (n > 0 && c[n - 1] == ' ') --n;
    return std::string(c, static_cast<std::size_t>(n));
  }
  // Number of characters up to the last non-blank (Fortran's LEN_TRIM).
  int len_trim() const {
    int n = N;
    while (n > 0 && c[n - 1] == ' ') --n;
    return n;
  }
  bool operator==(std::string_view s) const { return view() == Text(s).view(); }
  bool operator!=(std::string_view s) const { return !(*this == s); }
};

}  // namespace kalvoro
