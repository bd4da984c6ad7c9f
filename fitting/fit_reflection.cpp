// Fitting and classifying one reflection, and its summation integration.
#include "fitting/fit_reflection.h"

#include <cmath>
#include <utility>

#include "data/work_file.h"
#include "fitting/profile_lsq.h"
#include "fitting/start_values.h"

namespace kalvoro {

namespace {

constexpr float PEAK_EDGE = 1.01f;   // the peak region is where the model exceeds 1.01 x background
constexpr float STRONG_PEAK = 6.0f;  // esds of INTENSITY above which eta, Iratio and width are tested

// The wavelengths and refine switches of a fit of the current reflection.
// With one line the second wavelength is none and the Iratio is fixed,
// whatever the record and the R switch say: refined against no alpha2 line
// it has no derivative and the fit would end in a least-squares error.
Vec<float, 2> fit_wavelengths() {
  Vec<float, 2> W = INSTRUMENT.WAVEL;
  if (!ALPHA2_LINE(INSTRUMENT)) W(2) = 0.0f;
  return W;
}

Vec<int32, 6> fit_switches(int32 FIX_POSITION) {
  Vec<int32, 6> IFLAG = PROFILE_BLOCK.RFLAG;
  if (FIX_POSITION == 1) IFLAG(4) = 0;
  if (!ALPHA2_LINE(INSTRUMENT)) IFLAG(6) = 0;
  return IFLAG;
}

// The trial refit: a second fit on private copies, with the width and the
// position refined only when the alpha2 line lies beyond one FWHM. Tests
// Iratio ("R") and the width ("W") on its result; returns the reject letter
// or blank. Its RWP and CHI2 land in the shared record. With one line there
// is no Iratio to refine or test: its limits would reject every strong
// reflection of a single-line data set.
char trial_refit() {
  CurrentReflection& CR = CURRENT_REFLECTION;
  ProfileBlock& PB = PROFILE_BLOCK;
  const bool TWO_LINES = ALPHA2_LINE(INSTRUMENT);
  Vec<float, 6> PT = PB.P;
  Vec<int32, 6> IT{{0, 0, 1, 0, PB.RFLAG(5), TWO_LINES ? 1 : 0}};
  // Both terms are signed, so a scan at negative 2theta never refines them.
  if (TWO_LINES && CR.DELTA12 + CR.MONO_SHIFT > PB.P(2)) {
    IT(2) = 1;
    IT(4) = 1;
  }
  Vec<float, MAX_STEPS> CALCT;
  Vec<float, 6> ESDT;
  int32 STATUS;
  PROFILE_LSQ(CR.OMEGA, CR.COUNTS, CR.NSTEPS, fit_wavelengths(), CR.MONO_SHIFT,
              static_cast<float>(WORK_PARITY(1)) * CR.ANGLES(1), PT, IT, CALCT, ESDT, PB.RWP, PB.CHI2,
              STATUS);
  if (LIMITS_APPLY(6) && OUTSIDE_FIT_LIMITS(6, PT(6))) return REJECT_REASON::RATIO;
  if (LIMITS_APPLY(2) && OUTSIDE_FIT_LIMITS(2, PT(2))) return REJECT_REASON::WIDTH;
  return ' ';
}

// The tests after a successful first fit, in their order; the reject letter,
// or blank for an accepted fit.
char classify() {
  const ProfileBlock& PB = PROFILE_BLOCK;
  if (LIMITS_APPLY(1) && PB.RFLAG(1) == 1 && OUTSIDE_FIT_LIMITS(1, PB.P(1))) return REJECT_REASON::BACKGROUND;
  // The intensity is tested refined or not.
  if (LIMITS_APPLY(3) && OUTSIDE_FIT_LIMITS(3, PB.P(3))) return REJECT_REASON::INTENSITY;
  // A weak peak has no eta, Iratio or width worth testing: it is accepted
  // with them, but they never become start values (NOTE_FIT_END).
  if (PB.P(3) >= STRONG_PEAK * PB.ESD(3)) {
    if (LIMITS_APPLY(5) && PB.RFLAG(5) == 1 && OUTSIDE_FIT_LIMITS(5, PB.P(5))) return REJECT_REASON::ETA;
    if (LIMITS_APPLY(6) || LIMITS_APPLY(2)) {
      const char LETTER = trial_refit();
      if (LETTER != ' ') return LETTER;
    }
  }
  if (LIMITS_APPLY(4) && PB.RFLAG(4) == 1 && OUTSIDE_FIT_LIMITS(4, PB.P(4))) return REJECT_REASON::POSITION;
  return ' ';
}

void reject(char LETTER) {
  CURRENT_REFLECTION.FLAGS(FIT_FLAGS::VERDICT) = FIT_FLAGS::REJECTED;
  CURRENT_REFLECTION.FLAGS(FIT_FLAGS::REASON) = LETTER;
}

void fit_and_classify(int32 FIX_POSITION, int32& IERR) {
  CurrentReflection& CR = CURRENT_REFLECTION;
  ProfileBlock& PB = PROFILE_BLOCK;
  RESULTS.FIT_I = 0.0f;
  RESULTS.FIT_SIGI = 1.0f;
  RESULTS.SIGSUMI = 1.0f;
  RESULTS.SUMI = 0.0f;
  for (int k = FIT_FLAGS::VERDICT; k <= 6; ++k) CR.FLAGS(k) = ' ';
  if (CR.UNEQUAL_ENDS == 1) CR.FLAGS(FIT_FLAGS::UNEQUAL) = 'U';
  IERR = 0;
  // A fit that ends before it evaluates this scan (a start width of zero or
  // less, too few steps) or fails in its first cycle leaves these as they
  // are: they must not carry the previous reflection's values into its record.
  PB.RWP = 0.0f;
  PB.CHI2 = 0.0f;
  PB.ESD.fill(0.0f);
  const Vec<int32, 6> IFLAG = fit_switches(FIX_POSITION);
  const Vec<float, 2> WAVEL = fit_wavelengths();
  const float TWOTHETA = static_cast<float>(WORK_PARITY(1)) * CR.ANGLES(1);

  int32 STATUS;
  PROFILE_LSQ(CR.OMEGA, CR.COUNTS, CR.NSTEPS, WAVEL, CR.MONO_SHIFT, TWOTHETA, PB.P, IFLAG, CR.CALC,
              PB.ESD, PB.RWP, PB.CHI2, STATUS);
  switch (STATUS) {
    case LSQ_STATUS::OK: break;
    case LSQ_STATUS::SINGULAR: reject(REJECT_REASON::LSQ_ERROR); return;
    case LSQ_STATUS::NO_CONVERGENCE: reject(REJECT_REASON::NO_CONVERGENCE); return;
    default: reject(REJECT_REASON::DATA_ERROR); return;
  }

  // A poor Rwp is not judged where the two background ends differ (the flat
  // background cannot fit them), and it still leaves usable intensities.
  if (PB.LIMFLAG(7) == 1 && PB.RWP > PB.RWPMAX && CR.UNEQUAL_ENDS == 0) {
    reject(REJECT_REASON::RWP);
  } else {
    const char LETTER = classify();
    if (LETTER != ' ') {
      reject(LETTER);
      return;
    }
    // Final refit from the converged first fit; it also restores RWP and
    // CHI2 after a trial refit. Its status does not change the verdict.
    PROFILE_LSQ(CR.OMEGA, CR.COUNTS, CR.NSTEPS, WAVEL, CR.MONO_SHIFT, TWOTHETA, PB.P, IFLAG, CR.CALC,
                PB.ESD, PB.RWP, PB.CHI2, STATUS);
    CR.FLAGS(FIT_FLAGS::VERDICT) = FIT_FLAGS::ACCEPTED;
    CR.FLAGS(FIT_FLAGS::REASON) = ' ';
  }

  FILL_FIT_RESULTS(IERR);
}

}  // namespace

bool LIMITS_APPLY(int k) {
  if (PROFILE_BLOCK.LIMFLAG(k) != 1) return false;
  return k != PARAMETER_INDEX::IRATIO || ALPHA2_LINE(INSTRUMENT);
}

bool OUTSIDE_FIT_LIMITS(int k, float value) {
  const ProfileBlock& PB = PROFILE_BLOCK;
  if (k == PARAMETER_INDEX::INTENSITY) return !(value >= PB.FITLIM(k, 1));
  float LOW = PB.FITLIM(k, 1), HIGH = PB.FITLIM(k, 2);
  if (k == PARAMETER_INDEX::POSITION) {
    // FITLIM(4, 1) is the distance on the low-omega side for positive 2theta;
    // the circle runs the other way for 2theta zero or negative.
    const CurrentReflection& CR = CURRENT_REFLECTION;
    const float OM = CR.ANGLES(2);
    const bool POSITIVE = CR.ANGLES(1) > 0.0f;
    LOW = OM - (POSITIVE ? PB.FITLIM(4, 1) : PB.FITLIM(4, 2));
    HIGH = OM + (POSITIVE ? PB.FITLIM(4, 2) : PB.FITLIM(4, 1));
  }
  // A value that is no number lies within no limits.
  return !(value >= LOW && value <= HIGH);
}

void FIT_REFLECTION(int32 FIX_POSITION, int32& IERR) {
  const Vec<float, 6> START = PROFILE_BLOCK.P;
  fit_and_classify(FIX_POSITION, IERR);
  NOTE_FIT_END(START, CURRENT_REFLECTION.FLAGS(FIT_FLAGS::VERDICT) != FIT_FLAGS::REJECTED);
}

void FILL_FIT_RESULTS(int32& IERR) {
  CurrentReflection& CR = CURRENT_REFLECTION;
  const ProfileBlock& PB = PROFILE_BLOCK;
  IERR = 0;
  // From the preset, so that a second call on the same fit gives the same results.
  RESULTS.SUMI = 0.0f;
  RESULTS.SIGSUMI = 1.0f;
  RESULTS.FIT_I = PB.P(3);
  RESULTS.FIT_SIGI = PB.ESD(3);
  // Peak region: from the first to the last step where the model rises above
  // 1.01 x background; the rest of the scan is background.
  const float T = PEAK_EDGE * PB.P(1);
  const int32 NS = CR.NSTEPS;
  int32 I1 = NS + 1;
  for (int i = 1; i <= NS; ++i) {
    if (CR.CALC(i) > T) {
      I1 = i;
      break;
    }
  }
  int32 I2 = 0;
  for (int i = NS; i >= 1; --i) {
    if (CR.CALC(i) > T) {
      I2 = i;
      break;
    }
  }
  CR.BGLIM(1) = 1;
  CR.BGLIM(2) = I1 - 1;
  CR.BGLIM(3) = I2 + 1;
  CR.BGLIM(4) = NS;
  if (!(I2 + 1 > I1 - 1)) CR.BGLIM(3) = I1;
  SUMMATION_INTEGRATE(IERR);
  const float TF = CR.TIME_FACTOR;
  RESULTS.FIT_I *= TF;
  RESULTS.SUMI *= TF;
  RESULTS.FIT_SIGI *= TF;
  RESULTS.SIGSUMI *= TF;
}

void SUMMATION_INTEGRATE(int32& IERR) {
  CurrentReflection& CR = CURRENT_REFLECTION;
  Vec<int32, 4>& L = CR.BGLIM;
  IERR = 0;
  for (int i = 1; i <= 3; ++i) {
    int small = i;
    for (int j = i + 1; j <= 4; ++j)
      if (L(j) < L(small)) small = j;
    std::swap(L(i), L(small));
  }
  // The counts array ends at MAX_STEPS whatever NSTEPS claims.
  if (L(1) <= 0 || L(4) > CR.NSTEPS || L(4) > MAX_STEPS) {
    IERR = 1;
    return;
  }
  float B = 0.0f;
  for (int i = L(1); i <= L(2); ++i) B += CR.COUNTS(i);
  for (int i = L(3); i <= L(4); ++i) B += CR.COUNTS(i);
  float PK = 0.0f;
  for (int i = L(2) + 1; i <= L(3) - 1; ++i) PK += CR.COUNTS(i);
  const int32 NB = (L(2) - L(1) + 1) + (L(4) - L(3) + 1);
  const int32 NP = L(3) - L(2) - 1;
  RESULTS.SUMI = PK - static_cast<float>(NP) * B / static_cast<float>(NB);
  RESULTS.SIGSUMI = std::sqrt(PK + (static_cast<float>(NP) / static_cast<float>(NB)) * B);
}

}  // namespace kalvoro
