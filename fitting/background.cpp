// Background models: the start background of a reflection and the two
// models "Calc Background" derives from the whole data set.
#include "fitting/background.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "data/work_file.h"
#include "platform/kit.h"
#include "textio/channels.h"

namespace kalvoro {

namespace {

constexpr int TABLE_TOP = 90;            // the table covers whole degrees 0..90
constexpr float SMALLEST_BIN = 0.01f;    // a bin below this is empty
constexpr float EXP_TAIL_START = 45.0f;  // c is the mean background beyond this 2theta
constexpr float LOG_FLOOR = 0.0001f;     // only backgrounds this far above c enter the line fit
constexpr float EXP_A_NO_FIT = 1.0f;     // a and b when no point lies above c
constexpr float EXP_B_NO_FIT = 0.1f;
constexpr float UNEQUAL_SIGMAS = 3.0f;   // ends this many sigma apart are unequal

// The steps of the current scan that exist, whatever NSTEPS claims.
int32 usable_steps() { return std::clamp<int32>(CURRENT_REFLECTION.NSTEPS, 0, MAX_STEPS); }

// Models on the common counting-time scale are divided by the time factor; a
// reflection without one (0 would give an infinite start value) takes 1.
float time_factor() {
  const float TF = CURRENT_REFLECTION.TIME_FACTOR;
  return (TF > 0.0f && std::isfinite(TF)) ? TF : 1.0f;
}

float from_table(float TWOTHETA) {
  const Vec<float, 90>& BGTAB = BACKGROUND_SETTINGS.BGTAB;
  const float T = std::fabs(TWOTHETA);
  // Below 1 degree and from 90 on there is no neighbour to interpolate with:
  // the nearest whole degree of the table stands for them.
  if (!(T >= 1.0f)) return BGTAB(1);
  if (T >= static_cast<float>(TABLE_TOP)) return BGTAB(TABLE_TOP);
  const int K = static_cast<int>(T);
  return BGTAB(K) + (BGTAB(K + 1) - BGTAB(K)) * (T - static_cast<float>(K));
}

float from_end_steps() {
  CurrentReflection& CR = CURRENT_REFLECTION;
  const int32 NS = usable_steps();
  if (NS < 1) return 0.0f;
  const int32 N = std::clamp<int32>(BACKGROUND_SETTINGS.NSTEP_BG, 1, NS);
  float S1 = 0.0f, S2 = 0.0f;
  for (int i = 1; i <= N; ++i) S1 += CR.COUNTS(i);
  for (int i = NS - N + 1; i <= NS; ++i) S2 += CR.COUNTS(i);
  const float FN = static_cast<float>(N);
  if (std::fabs(S1 - S2) < UNEQUAL_SIGMAS * std::sqrt(S1 + S2)) return ((S1 + S2) / 2.0f) / FN;
  CR.UNEQUAL_ENDS = 1;
  return (S1 < S2 ? S1 : S2) / FN;
}

int nint(float x) { return static_cast<int>(std::lround(x)); }

}  // namespace

float END_STEPS_MEAN() {
  const CurrentReflection& CR = CURRENT_REFLECTION;
  const int32 NS = usable_steps();
  if (NS < 1) return 0.0f;
  return (CR.COUNTS(1) + CR.COUNTS(NS)) / 2.0f;
}

float BACKGROUND_AT(float TWOTHETA) {
  CURRENT_REFLECTION.UNEQUAL_ENDS = 0;
  const ProfileBlock& PB = PROFILE_BLOCK;
  switch (BACKGROUND_SETTINGS.BG_OPTION) {
    case BG_OPTION::SPLINE: return from_table(TWOTHETA) / time_factor();
    case BG_OPTION::EXPONENTIAL:
      return (PB.PKPAR(1, 1) * std::exp(-PB.PKPAR(1, 2) * std::fabs(TWOTHETA)) + PB.PKPAR(1, 3)) / time_factor();
    case BG_OPTION::FROM_SCAN: return from_end_steps();
    default: return END_STEPS_MEAN();  // "None", and a code no dialogue toggle stands for
  }
}

void SHELL_SORT2(int32 N, float* KEY, float* COMPANION) {
  if (N < 2 || KEY == nullptr || COMPANION == nullptr) return;
  VecView<float> K(KEY, N), C(COMPANION, N);
  // floor(log2 N) passes with the gap halved each time, the last with gap 1.
  int32 GAP = N;
  while (GAP > 1) {
    GAP /= 2;
    for (int32 i = 1; i <= N - GAP; ++i) {
      for (int32 j = i; j > 0; j -= GAP) {
        if (!(K(j + GAP) < K(j))) break;
        std::swap(K(j), K(j + GAP));
        std::swap(C(j), C(j + GAP));
      }
    }
  }
}

bool BACKGROUND_TABLE(int32 N, float* BACKGROUND, float* TWOTHETA, int32& W) {
  W = 2 * (std::abs(W) / 2) + 1;
  if (N < 1) return false;
  SHELL_SORT2(N, TWOTHETA, BACKGROUND);
  VecView<float> BG(BACKGROUND, N), TT(TWOTHETA, N);
  // A point belongs to bin k when k - 0.5 <= |2theta| < k + 0.5.
  const float TOP_EDGE = static_cast<float>(TABLE_TOP) + 0.5f;
  if (!(TT(1) < TOP_EDGE)) return false;

  std::array<float, TABLE_TOP + 1> T{};  // bins 0..90
  const int K0 = nint(TT(1));
  int K = K0;
  T[K] = BG(1);
  for (int32 i = 2; i <= N; ++i) {
    const float X = TT(i);
    if (X < static_cast<float>(K) + 0.5f) {
      if (BG(i) < T[K]) T[K] = BG(i);
      continue;
    }
    if (!(X < TOP_EDGE)) break;  // the rest lies beyond the table
    K = nint(X);
    T[K] = BG(i);
  }
  // The bins after the last one take its value, also when points beyond 90
  // degrees ended the walk: an empty stretch up to 90 would otherwise drag
  // the table towards zero there.
  for (int j = K + 1; j <= TABLE_TOP; ++j) T[j] = T[K];

  Vec<float, 90>& BGTAB = BACKGROUND_SETTINGS.BGTAB;
  // Below the first bin the background falls linearly to 0 at 0 degrees.
  if (K0 >= 2) {
    const float S = T[K0] / static_cast<float>(K0);
    for (int j = 1; j <= K0 - 1; ++j) {
      T[j] = static_cast<float>(j) * S;
      BGTAB(j) = T[j];
    }
  }
  // Empty bins take the mean of their neighbours (the left one already
  // mended); bin 0 and bin 90 have only one.
  for (int j = K0; j <= TABLE_TOP; ++j) {
    if (!(T[j] < SMALLEST_BIN)) continue;
    const float LEFT = j > 0 ? T[j - 1] : T[j + 1];
    const float RIGHT = j < TABLE_TOP ? T[j + 1] : T[j - 1];
    T[j] = (LEFT + RIGHT) / 2.0f;
  }
  // Running mean over W bins. Near the ends of the table the window is cut
  // to the bins that exist, so that every degree up to 90 gets a value of
  // this data set (90 and, with no linear fall below, 1 would keep whatever
  // an earlier data set left there).
  const int H = W / 2;
  for (int j = 1; j <= TABLE_TOP; ++j) {
    const int LO = j - H, HI = j + H;
    if (LO >= 1 && HI <= TABLE_TOP) {
      float SUM = 0.0f;
      for (int m = LO; m <= HI; ++m) SUM += T[m];
      BGTAB(j) = SUM / static_cast<float>(W);
    } else if (j >= K0) {
      const int FIRST = std::max(LO, 0), LAST = std::min(HI, TABLE_TOP);
      float SUM = 0.0f;
      for (int m = FIRST; m <= LAST; ++m) SUM += T[m];
      BGTAB(j) = SUM / static_cast<float>(LAST - FIRST + 1);
    }
  }
  return true;
}

void FIT_EXP_BACKGROUND(int32 N, float* BACKGROUND, float* TWOTHETA) {
  Mat<float, 6, 3>& PKPAR = PROFILE_BLOCK.PKPAR;
  if (N < 1) {
    PKPAR(1, 1) = EXP_A_NO_FIT;
    PKPAR(1, 2) = EXP_B_NO_FIT;
    PKPAR(1, 3) = 0.0f;
    return;
  }
  SHELL_SORT2(N, TWOTHETA, BACKGROUND);
  VecView<float> BG(BACKGROUND, N), TT(TWOTHETA, N);
  // c: the mean background beyond 45 degrees, where the exponential has died
  // away; a data set that stops short of 45 degrees gets c = 0.
  float SUM = 0.0f;
  int32 COUNT = 0;
  for (int32 i = 1; i <= N; ++i) {
    if (TT(i) > EXP_TAIL_START) {
      SUM += BG(i);
      ++COUNT;
    }
  }
  const float C = COUNT > 0 ? SUM / static_cast<float>(COUNT) : 0.0f;
  PKPAR(1, 3) = C;

  float SN = 0.0f, SX = 0.0f, SY = 0.0f, SXX = 0.0f, SXY = 0.0f;
  for (int32 i = 1; i <= N; ++i) {
    if (!(BG(i) - C > LOG_FLOOR)) continue;
    const float X = TT(i);
    const float Y = std::log(BG(i) - C);
    SN += 1.0f;
    SX += X;
    SY += Y;
    SXX += X * X;
    SXY += X * Y;
  }
  float A = EXP_A_NO_FIT, B = EXP_B_NO_FIT;
  if (SN > 0.0f) {
    const float D = SN * SXX - SX * SX;
    A = std::exp((SXX * SY - SX * SXY) / D);
    B = -(SN * SXY - SX * SY) / D;
    // One usable 2theta (D = 0) or a line too steep for 32 bits: the mean
    // level of the points, without a slope.
    if (!(D != 0.0f) || !std::isfinite(A) || !std::isfinite(B)) {
      A = std::exp(SY / SN);
      B = 0.0f;
      if (!std::isfinite(A)) {
        A = EXP_A_NO_FIT;
        B = EXP_B_NO_FIT;
      }
    }
  }
  PKPAR(1, 1) = A;
  PKPAR(1, 2) = B;
}

void CALC_BACKGROUND() {
  CurrentReflection& CR = CURRENT_REFLECTION;
  CR.ISEQ = 0;
  int32 STATUS = 0;
  FIND_DATA_LINE(UNIT::WORK, STATUS);
  if (STATUS != 0) {
    gmDisplayMessageBox("Kalvoro", "No data file read: no background calculated", GICON_INFORMATION,
                        GBUTTONS_OK);
    return;
  }
  // Every reflection of the work file is used; a scan without steps has no
  // ends to take a background from. A damaged reflection is passed over and
  // reported at the end, unless the read cannot get past it.
  std::vector<float> BG, TT;
  UnreadReflections unread;
  const Vec<int32, 3> NO_HKL;
  for (;;) {
    STATUS = 0;
    const std::int64_t BEFORE = textio::tell(UNIT::WORK);
    READ_STD_REFLECTION(UNIT::WORK, ACCESS_MODE::NEXT, 0, NO_HKL, STATUS);
    if (STATUS == READ_STATUS::READ_ERROR) {
      unread.note();
      if (textio::tell(UNIT::WORK) == BEFORE) break;
      continue;
    }
    if (STATUS != 0) break;
    if (usable_steps() < 1) continue;
    const float VALUE = END_STEPS_MEAN() * CR.TIME_FACTOR;
    const float X = std::fabs(CR.ANGLES(1));
    if (!std::isfinite(VALUE) || !std::isfinite(X)) continue;
    BG.push_back(VALUE);
    TT.push_back(X);
  }
  STATUS = 0;
  FIND_DATA_LINE(UNIT::WORK, STATUS);

  const int32 N = static_cast<int32>(BG.size());
  if (unread.count > 0)
    gmDisplayMessageBox("Kalvoro", unread.message(N), GICON_WARNING, GBUTTONS_OK);
  if (N == 0) {
    gmDisplayMessageBox("Kalvoro", "No reflections read: no background calculated", GICON_INFORMATION,
                        GBUTTONS_OK);
    return;
  }
  int32 W = 3;
  if (!BACKGROUND_TABLE(N, BG.data(), TT.data(), W))
    gmDisplayMessageBox("Kalvoro", "No reflection below 2theta = 90.5: background table not changed",
                        GICON_INFORMATION, GBUTTONS_OK);
  FIT_EXP_BACKGROUND(N, BG.data(), TT.data());
  BACKGROUND_DIALOG();
}

}  // namespace kalvoro
