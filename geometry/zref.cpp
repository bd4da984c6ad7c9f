// Eight-position centring: the groups of eight in the reflection list, the
// true angles, zero points and crystal offsets of each, the log report and
// the list of centred reflections that replaces the preprocessed one.
#include "geometry/zref.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/kit.h"
#include "shell/fit_session.h"
#include "shell/program_end.h"
#include "textio/channels.h"
#include "textio/format.h"

namespace kalvoro {

using textio::I;
using textio::RF;
using textio::RI;
using textio::SLASH;
using textio::X;

namespace {

// The degree factor of the centring formulas, as it has always been.
constexpr float DEG_PER_RAD_ZREF = 57.295f;

constexpr int GROUP_SIZE = 8;
constexpr int MAX_GROUPS = MAX_REFLECTIONS / GROUP_SIZE;
constexpr float MAX_CHI_PAIR_DIFFERENCE = 5.0f;
// The omega signs say nothing when setting 1 sits this close to the bisecting position.
constexpr float OMEGA_SIGN_TEST_FROM = 1.0f;

float sign_of(float x) { return x < 0.0f ? -1.0f : 1.0f; }

// One good group, as the replaced list keeps it.
struct Centred {
  Vec<int32, 3> HKL;  // indices of the group's first entry
  Vec<float, 4> ANG;  // true 2theta, omega, chi; phi of setting 1
  float FWHM = 0;     // FWHM and its esd of the group's first entry
  float FWHM_ESD = 0;
};

bool log_open() { return PROGRAM_STATE.LOG_OPEN == 1; }

void log_banner() {
  textio::write(UNIT::LOG, SLASH, std::string(80, '*'), SLASH, X{10}, "OUTPUT FROM ZREF", SLASH);
}

void log_group(int32 number, const Vec<int32, 3>& H0, const Mat<float, 8, 4>& S) {
  // A group number from 100 on (a list of 800 reflections and more) takes
  // the columns it needs; so do the values, each parted from the one before.
  textio::write(UNIT::LOG, SLASH, " Results For Reflection No. ", RI{number, 2}, " : hkl= ", RI{H0(1), 5},
                RI{H0(2), 5}, RI{H0(3), 5});
  textio::write(UNIT::LOG, X{22}, "2Theta", X{4}, "Omega", X{6}, "Chi", X{6}, "Phi");
  for (int k = 1; k <= GROUP_SIZE; ++k)
    textio::write(UNIT::LOG, X{18}, RF{S(k, 1), 10, 4}, RF{S(k, 2), 10, 4}, RF{S(k, 3), 10, 4},
                  RF{S(k, 4), 10, 4});
}

void log_error(int32 IERR) {
  textio::write(UNIT::LOG, SLASH, SLASH, "  SUBROUTINE CALC_OFFSETS RETURNED IERR =", RI{IERR, 2});
}

void log_results(const Vec<float, 10>& RES, float phi) {
  textio::write(UNIT::LOG, SLASH, SLASH, "     TRUE ANGLES: ", RF{RES(1), 10, 4}, RF{RES(2), 10, 4},
                RF{RES(3), 10, 4}, RF{phi, 10, 4}, SLASH,                                              //
                "          ZEROES: ", RF{RES(4), 10, 4}, RF{RES(5), 10, 4}, RF{RES(6), 10, 4}, SLASH,  //
                " CRYSTAL OFFSETS: ", RF{RES(7), 10, 4}, RF{RES(8), 10, 4}, RF{RES(9), 10, 4}, SLASH,  //
                "         DELTA-H: ", RF{RES(10), 10, 4});
}

bool same_or_opposite(const Vec<int32, 3>& H0, int n) {
  const Mat<int32, MAX_REFLECTIONS, 3>& H = REFLECTION_LIST.HKLREF;
  const bool same = H(n, 1) == H0(1) && H(n, 2) == H0(2) && H(n, 3) == H0(3);
  // Negated in 64 bits: an index of -2^31 read from a damaged file has no 32-bit negative.
  const bool opposite = H(n, 1) == -static_cast<long long>(H0(1)) &&
                        H(n, 2) == -static_cast<long long>(H0(2)) &&
                        H(n, 3) == -static_cast<long long>(H0(3));
  return same || opposite;
}

void take_setting(Mat<float, 8, 4>& S, int k, int n) {
  for (int j = 1; j <= 4; ++j) S(k, j) = REFLECTION_LIST.ANGOBS(n, j);
}

}  // namespace

void CALC_OFFSETS(Mat<float, 8, 4>& S, const Vec<float, 4>& U, float R2, float R1, Vec<float, 10>& RES,
                  int32& IERR) {
  RES.fill(0.0f);
  IERR = ZREF_ERROR::NONE;

  const bool test_omega = std::fabs(S(1, 2)) > OMEGA_SIGN_TEST_FROM;
  for (int k = 2; k <= GROUP_SIZE; ++k) {
    if (sign_of(S(k, 1)) * sign_of(S(1, 1)) != static_cast<float>(ZREF_TWOTHETA_SIGN[k - 1])) {
      IERR = ZREF_ERROR::TWOTHETA_SIGNS;
      return;
    }
    if (test_omega && sign_of(S(k, 2)) * sign_of(S(1, 2)) != static_cast<float>(ZREF_OMEGA_SIGN[k - 1])) {
      IERR = ZREF_ERROR::OMEGA_SIGNS;
      return;
    }
  }
  for (int i = 1; i < GROUP_SIZE; i += 2) {
    if (std::fabs(S(i, 3) - S(i + 1, 3)) > MAX_CHI_PAIR_DIFFERENCE) {
      IERR = ZREF_ERROR::CHI_PAIR;
      return;
    }
  }

  // Settings 3 and 4 stand at chi + 180 and settings 5 and 6 at 180 - chi;
  // a file may give either as the equivalent angle 360 lower. A NaN chi ends
  // the loops at once (every comparison with it is false), and a chi too
  // large for 360 to change it has no equivalent to seek: the count bounds both.
  constexpr int MAX_TURNS = 8;
  for (int turn = 0; turn < MAX_TURNS && S(3, 3) - S(1, 3) <= 0.0f; ++turn) {
    S(3, 3) += 360.0f;
    S(4, 3) += 360.0f;
  }
  for (int turn = 0; turn < MAX_TURNS && S(5, 3) + S(1, 3) <= 170.0f; ++turn) {
    S(5, 3) += 360.0f;
    S(6, 3) += 360.0f;
  }

  float t[9], w[9], c[9], v[9];
  for (int k = 1; k <= GROUP_SIZE; ++k) {
    t[k] = S(k, 1);
    w[k] = S(k, 2);
    c[k] = S(k, 3);
    v[k] = t[k] / 2.0f + w[k];
  }
  const float T = (v[1] - v[2] - v[3] + v[4] + v[5] - v[6] - v[7] + v[8]) / 4.0f;
  const float W = (v[1] + v[2] - v[3] - v[4] - v[5] - v[6] + v[7] + v[8]) / 8.0f;
  const float C = (c[1] + c[2] + c[3] + c[4] - c[5] - c[6] - c[7] - c[8]) / 8.0f;
  const float zero_twotheta = (t[1] + t[2] + t[3] + t[4] + t[5] + t[6] + t[7] + t[8]) / 8.0f;
  const float zero_omega = (v[1] + v[2] + v[3] + v[4] + v[5] + v[6] + v[7] + v[8]) / 8.0f;
  const float zero_chi = (c[1] + c[2] + c[3] + c[4] + c[5] + c[6] + c[7] + c[8] - 720.0f) / 8.0f;

  const float theta_r = T / DEG_PER_RAD_ZREF / 2.0f;
  const float omega_r = W / DEG_PER_RAD_ZREF;
  const float chi_r = C / DEG_PER_RAD_ZREF;
  const float phi_r = S(1, 4) / DEG_PER_RAD_ZREF;
  const float st = U(1) * std::sin(theta_r), ct = std::cos(theta_r);
  const float sw = U(2) * std::sin(omega_r), cw = std::cos(omega_r);
  const float sc = U(3) * std::sin(chi_r), cc = std::cos(chi_r);
  const float sp = U(4) * std::sin(phi_r), cp = std::cos(phi_r);

  const float A1 = U(3) * (-c[1] + c[2] + c[3] - c[4] - c[5] + c[6] + c[7] - c[8]) / 8.0f;
  const float A2 = U(3) * (c[1] - c[2] + c[3] - c[4] - c[5] + c[6] - c[7] + c[8]) / 8.0f;
  const float B1 = U(2) * (v[1] + v[2] - v[3] - v[4] + v[5] + v[6] - v[7] - v[8]) / 8.0f;
  const float B2 = U(2) * (v[1] - v[2] - v[3] + v[4] - v[5] + v[6] + v[7] - v[8]) / 8.0f;

  // The displacement in the laboratory frame at the true setting ...
  const float V1 = B1 * R2 / ct / DEG_PER_RAD_ZREF;
  const float V2 = B2 * R2 / st / DEG_PER_RAD_ZREF;
  const float V3 = 2.0f * A2 * st / cw / (1.0f / R1 + 1.0f / R2) / DEG_PER_RAD_ZREF;
  // ... taken back into the phi-axis frame by the transpose of the goniometer rotation.
  RES(7) = (cp * cw * cc - sp * sw) * V1 + (-sw * cc * cp - sp * cw) * V2 + (-sc * cp) * V3;
  RES(8) = (sw * cp + cw * cc * sp) * V1 + (cw * cp - sw * cc * sp) * V2 + (-sp * sc) * V3;
  RES(9) = (cw * sc) * V1 + (-sw * sc) * V2 + cc * V3;
  RES(10) = -(2.0f * R1 * A1 * st / cw / DEG_PER_RAD_ZREF);

  RES(1) = T;
  RES(2) = W;
  RES(3) = C;
  RES(4) = zero_twotheta;
  RES(5) = zero_omega;
  RES(6) = zero_chi;
}

void ZREF() {
  WORKING_WINDOW(1);
  // "Zref" is greyed from here on, whatever the outcome: the replaced list
  // must never be grouped a second time. Only the next "Preprocess" enables it.
  SET_REFINE_MENU(1, 1);
  ZREF_GROUPS();
}

void ZREF_GROUPS() {
  Vec<float, 4> U;
  U.fill(1.0f);
  static Centred groups[MAX_GROUPS + 1];  // 1-based; static: no allocation per run
  int32 G = 0;
  if (log_open()) log_banner();

  ReflectionList& list = REFLECTION_LIST;
  // A list count beyond the storage (never from Preprocess) reads no row that does not exist.
  const int32 nref = std::min<int32>(std::max<int32>(list.NREF, 0), MAX_REFLECTIONS);
  int n = 0;
  Mat<float, 8, 4> S;
  for (;;) {
    n = n + 1;
    if (n > nref) break;
    const int first = n;
    Vec<int32, 3> H0;
    for (int j = 1; j <= 3; ++j) H0(j) = list.HKLREF(n, j);
    take_setting(S, 1, n);
    int k = 1;
    bool complete = false;
    for (;;) {
      n = n + 1;
      if (n > nref) break;  // a group of fewer than eight at the end is dropped
      if (!same_or_opposite(H0, n)) {
        n = n - 1;  // this entry starts the next group
        break;
      }
      k = k + 1;
      take_setting(S, k, n);
      if (k == GROUP_SIZE) {
        complete = true;
        break;
      }
    }
    if (!complete) {
      if (n > nref) break;
      continue;
    }

    if (log_open()) log_group(G + 1, H0, S);
    Vec<float, 10> RES;
    int32 IERR = 0;
    CALC_OFFSETS(S, U, INSTRUMENT.RCRS(2), INSTRUMENT.RCRS(1), RES, IERR);
    if (IERR != ZREF_ERROR::NONE) {
      if (log_open()) log_error(IERR);
      continue;
    }
    // At most MAX_GROUPS groups of eight fit in the list.
    G = G + 1;
    Centred& g = groups[G];
    g.HKL = H0;
    g.ANG(1) = RES(1);
    g.ANG(2) = RES(2);
    g.ANG(3) = RES(3);
    g.ANG(4) = S(1, 4);
    // The width of the group's own first entry: the list row the group lands
    // in held some other reflection's width.
    g.FWHM = list.ANGOBS(first, 5);
    g.FWHM_ESD = list.ANGOBS(first, 6);
    if (log_open()) log_results(RES, S(1, 4));
  }

  WORKING_WINDOW(0);

  if (G == 0) {
    gmDisplayMessageBox("KALVORO", "No reflections processed by ZREF", GICON_INFORMATION, GBUTTONS_OK);
    return;
  }
  list.NREF = G;
  for (int i = 1; i <= G; ++i) {
    for (int j = 1; j <= 3; ++j) list.HKLREF(i, j) = groups[i].HKL(j);
    for (int j = 1; j <= 4; ++j) list.ANGOBS(i, j) = groups[i].ANG(j);
    list.ANGOBS(i, 5) = groups[i].FWHM;
    list.ANGOBS(i, 6) = groups[i].FWHM_ESD;
  }
  const std::string text = textio::format_A(textio::fmt(I{G, 5}, " Reflection groups processed by Zref"), 50);
  gmDisplayMessageBox("KALVORO", text, GICON_INFORMATION, GBUTTONS_OK);
}

}  // namespace kalvoro
