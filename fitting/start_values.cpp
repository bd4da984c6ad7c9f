// Start values of the profile fit and the fitting dialogue's contents.
#include "fitting/start_values.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "data/par_file.h"
#include "fitting/background.h"
#include "fitting/fit_reflection.h"
#include "geometry/angles.h"
#include "platform/kit.h"
#include "records/records.h"
#include "textio/channels.h"

namespace kalvoro {

namespace {

// Degrees per radian of the FWHM default a + b tan|theta|.
constexpr float DEG_PER_RAD_START = 57.29578f;

constexpr int GROUP = 4;
constexpr int WINDOW = 20;
constexpr int START_VALUE = 20;  // column 2: the start value of parameter k at 20 + k
constexpr int REFINE = 30;
constexpr int REFINED = 40;
constexpr int ESD_DISPLAY = 50;
constexpr int DEFAULT = 60;
constexpr int LIMIT_SWITCH = 70;
constexpr int LOWER_LIMIT = 80;
constexpr int UPPER_LIMIT = 90;
constexpr int RWP_ROW = 7;
constexpr int FLAGS_DISPLAY = 48;
constexpr int SKIP_WEAK_TOGGLE = 28;

int32 widget(int j) { return WIDGETS.WIDGET_ID(GROUP, j); }

int32 on_off(int32 flag) { return flag == 1 ? 1 : 0; }

float tan_abs_theta() {
  return std::tan(std::fabs(CURRENT_REFLECTION.ANGLES(1) * 0.5f) / DEG_PER_RAD_START);
}

// The steps of the current scan that exist, whatever NSTEPS claims.
int32 usable_steps() { return std::clamp<int32>(CURRENT_REFLECTION.NSTEPS, 0, MAX_STEPS); }

// The omega of the first step with the highest count. MAXSTEP is trusted
// while it names a step of this scan; otherwise (a reader that left it 0, or
// one of an earlier, longer scan) the scan is searched again, and MAXCOUNT
// with it. A scan without steps gives its own omega.
float omega_of_highest_count() {
  CurrentReflection& CR = CURRENT_REFLECTION;
  const int32 NS = usable_steps();
  if (NS < 1) return CR.ANGLES(2);
  if (CR.MAXSTEP < 1 || CR.MAXSTEP > NS) {
    CR.MAXSTEP = 1;
    for (int32 i = 2; i <= NS; ++i)
      if (CR.COUNTS(i) > CR.COUNTS(CR.MAXSTEP)) CR.MAXSTEP = i;
    CR.MAXCOUNT = CR.COUNTS(CR.MAXSTEP);
  }
  return CR.OMEGA(CR.MAXSTEP);
}

// The omega at which UB puts the current reflection, with the shift of the
// crystal offsets and omega zero.
float predicted_omega() {
  const CurrentReflection& CR = CURRENT_REFLECTION;
  float OMEGA = CR.ANGLES(2);
  OMEGA_FROM_UB(CR.ANGLES, CR.HKL, OMEGA);
  Vec<float, 3> S;
  OFFSET_SHIFTS(CR.ANGLES, S);
  return OMEGA + S(2);
}

void read_switches() {
  ProfileBlock& PB = PROFILE_BLOCK;
  for (int k = 1; k <= 6; ++k) {
    PB.RFLAG(k) = gmEnqToggleSwitch(widget(REFINE + k));
    PB.DFLAG(k) = gmEnqToggleSwitch(widget(DEFAULT + k));
  }
  PROGRAM_STATE.SKIP_WEAK = gmEnqToggleSwitch(widget(SKIP_WEAK_TOGGLE));
}

float field(int j) { return gmEnqValueSetting(widget(j)); }

// The Iratio a fit starts from: with one line none (the fit holds it at 0),
// so that the dialogue shows what the fit uses.
float iratio_start(float value) { return ALPHA2_LINE(INSTRUMENT) ? value : 0.0f; }

// The last fit, while its results must not be handed on: the start values
// it began from and the results it left in P.
struct HeldFit {
  bool HELD = false;
  Vec<float, 6> START;
  Vec<float, 6> RESULT;
};
HeldFit held_fit;

// Bit for bit, so that a result that is no number is recognised too.
bool same_bits(float a, float b) {
  std::uint32_t x = 0, y = 0;
  std::memcpy(&x, &a, sizeof x);
  std::memcpy(&y, &b, sizeof y);
  return x == y;
}

// Whether the fit now in P, begun from START, may hand its results on as
// start values: only an accepted fit none of whose results lies outside its
// parameter's limits where they apply. A value the fit left as it began (not
// refined) is its start value, no result, and is not judged.
bool hands_on_results(const Vec<float, 6>& START, bool ACCEPTED) {
  const ProfileBlock& PB = PROFILE_BLOCK;
  if (!ACCEPTED) return false;
  for (int k = 1; k <= 6; ++k)
    if (!same_bits(PB.P(k), START(k)) && LIMITS_APPLY(k) && OUTSIDE_FIT_LIMITS(k, PB.P(k))) return false;
  return true;
}

}  // namespace

void SHOW_FIT_CONTROLS() {
  const ProfileBlock& PB = PROFILE_BLOCK;
  for (int k = 1; k <= 6; ++k) gmSetValueSetting(widget(START_VALUE + k), PB.P(k));
  for (int k = 1; k <= 6; ++k) {
    gmSetToggleSwitch(widget(REFINE + k), on_off(PB.RFLAG(k)));
    gmSetToggleSwitch(widget(DEFAULT + k), on_off(PB.DFLAG(k)));
  }
  for (int k = 1; k <= 6; ++k) {
    if (PB.LIMFLAG(k) == 0) {
      gmSetToggleSwitch(widget(LIMIT_SWITCH + k), 0);
      gmSetWidgetStatus(widget(LOWER_LIMIT + k), GSTATUS_OUT_OF_VIEW);
      gmSetWidgetStatus(widget(UPPER_LIMIT + k), GSTATUS_OUT_OF_VIEW);
    } else {
      gmSetToggleSwitch(widget(LIMIT_SWITCH + k), 1);
      gmSetWidgetStatus(widget(LOWER_LIMIT + k), GSTATUS_SELECTABLE);
      gmSetWidgetStatus(widget(UPPER_LIMIT + k), GSTATUS_SELECTABLE);
      gmSetValueSetting(widget(LOWER_LIMIT + k), PB.FITLIM(k, 1));
      gmSetValueSetting(widget(UPPER_LIMIT + k), PB.FITLIM(k, 2));
    }
  }
  if (PB.LIMFLAG(RWP_ROW) == 0) {
    gmSetToggleSwitch(widget(LIMIT_SWITCH + RWP_ROW), 0);
    gmSetWidgetStatus(widget(UPPER_LIMIT + RWP_ROW), GSTATUS_OUT_OF_VIEW);
  } else {
    gmSetToggleSwitch(widget(LIMIT_SWITCH + RWP_ROW), 1);
    gmSetWidgetStatus(widget(UPPER_LIMIT + RWP_ROW), GSTATUS_SELECTABLE);
    gmSetValueSetting(widget(UPPER_LIMIT + RWP_ROW), PB.RWPMAX);
  }
  gmDrawWindow(widget(WINDOW));
}

void READ_FIT_CONTROLS() {
  ProfileBlock& PB = PROFILE_BLOCK;
  read_switches();
  for (int k = 1; k <= 6; ++k) PB.P(k) = field(START_VALUE + k);
  for (int k = 1; k <= 7; ++k) PB.LIMFLAG(k) = gmEnqToggleSwitch(widget(LIMIT_SWITCH + k));
  for (int k = 1; k <= 6; ++k) {
    if (PB.LIMFLAG(k) != 1) continue;
    PB.FITLIM(k, 1) = field(LOWER_LIMIT + k);
    PB.FITLIM(k, 2) = field(UPPER_LIMIT + k);
  }
  if (PB.LIMFLAG(RWP_ROW) == 1) PB.RWPMAX = field(UPPER_LIMIT + RWP_ROW);
}

void START_VALUES() {
  ProfileBlock& PB = PROFILE_BLOCK;
  CurrentReflection& CR = CURRENT_REFLECTION;
  read_switches();

  if (PB.DFLAG(1) == 1) {
    PB.P(1) = BACKGROUND_AT(CR.ANGLES(1));
  } else {
    PB.P(1) = END_STEPS_MEAN();
    CR.UNEQUAL_ENDS = 0;
  }
  PB.P(2) = PB.DFLAG(2) == 1 ? PB.PKPAR(2, 1) + PB.PKPAR(2, 2) * tan_abs_theta() : field(START_VALUE + 2);
  // Before P(3): the highest count may have to be found again.
  const float PEAK_OMEGA = omega_of_highest_count();
  PB.P(3) = (CR.MAXCOUNT - PB.P(1)) * PB.P(2);
  // The POSITION field is never read: a refined position starts at the
  // highest count whatever its default switch says.
  if (PB.RFLAG(4) == 0 && PB.DFLAG(4) == 1 && ORIENTATION.UB_FLAG == 1)
    PB.P(4) = predicted_omega();
  else
    PB.P(4) = PEAK_OMEGA;
  PB.P(5) = PB.DFLAG(5) == 1 ? PB.PKPAR(5, 1) : field(START_VALUE + 5);
  PB.P(6) = iratio_start(PB.DFLAG(6) == 1 ? INSTRUMENT.IRATIO : field(START_VALUE + 6));
  SHOW_FIT_CONTROLS();
}

void RESET_PEAK_DEFAULTS() {
  // The defaults come from the parameter file; after a cancelled "Open
  // parameter file" there is none to read them from.
  if (!textio::is_open(UNIT::PARAMETERS)) {
    gmDisplayMessageBox("Kalvoro", "No parameter file open: defaults not reset", GICON_INFORMATION,
                        GBUTTONS_OK);
    return;
  }
  ProfileBlock& PB = PROFILE_BLOCK;
  const CurrentReflection& CR = CURRENT_REFLECTION;
  // A fixed position without a matrix is left as it stands: as the last fit
  // began, when that fit may not hand on its results.
  CARRY_START_VALUES();
  READ_PAR_FILE();
  PB.P(1) = END_STEPS_MEAN();
  PB.P(2) = PB.PKPAR(2, 1) + PB.PKPAR(2, 2) * tan_abs_theta();
  const float PEAK_OMEGA = omega_of_highest_count();
  PB.P(3) = CR.MAXCOUNT * PB.P(2);  // no background taken off, unlike START_VALUES
  if (PB.RFLAG(4) == 1)
    PB.P(4) = PEAK_OMEGA;
  else if (ORIENTATION.UB_FLAG == 1)
    PB.P(4) = predicted_omega();
  PB.P(5) = PB.PKPAR(5, 1);
  PB.P(6) = iratio_start(PB.PKPAR(6, 1));
  SHOW_FIT_CONTROLS();
}

void SHOW_FIT_RESULTS() {
  const ProfileBlock& PB = PROFILE_BLOCK;
  for (int k = 1; k <= 6; ++k) {
    gmSetValueSetting(widget(REFINED + k), PB.P(k));
    gmSetWidgetStatus(widget(REFINED + k), GSTATUS_SELECTABLE);
    gmSetValueSetting(widget(ESD_DISPLAY + k), PB.ESD(k));
    gmSetWidgetStatus(widget(ESD_DISPLAY + k), GSTATUS_SELECTABLE);
  }
  gmSetValueSetting(widget(REFINED + RWP_ROW), PB.RWP);
  gmSetWidgetStatus(widget(REFINED + RWP_ROW), GSTATUS_SELECTABLE);
  gmSetWidgetStatus(widget(FLAGS_DISPLAY), GSTATUS_SELECTABLE);
  gmSetTextSetting(widget(FLAGS_DISPLAY), CURRENT_REFLECTION.FLAGS.view());
  gmDrawWindow(widget(WINDOW));
}

void NOTE_FIT_END(const Vec<float, 6>& START, bool ACCEPTED) {
  // Judged now: by the next command the limits, and the reflection whose
  // omega places the position window, may have changed.
  held_fit.HELD = !hands_on_results(START, ACCEPTED);
  held_fit.START = START;
  held_fit.RESULT = PROFILE_BLOCK.P;
}

void CARRY_START_VALUES() {
  if (!held_fit.HELD) return;
  Vec<float, 6>& P = PROFILE_BLOCK.P;
  for (int k = 1; k <= 6; ++k)
    if (same_bits(P(k), held_fit.RESULT(k))) P(k) = held_fit.START(k);
  held_fit.HELD = false;
}

}  // namespace kalvoro
