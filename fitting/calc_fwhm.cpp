// "Calc FWHM": the weighted line FWHM = a + b tan |theta| through the
// preprocessed widths, and the window that shows and stores it.
#include "fitting/calc_fwhm.h"

#include <algorithm>
#include <cmath>

#include "fitting/fit_reflection.h"
#include "platform/kit.h"
#include "shell/program_end.h"

namespace kalvoro {

namespace {

// tan |theta| from 2theta in degrees: pi / 360 as a 32-bit real.
constexpr float HALF_RAD_PER_DEG = 0.0087266462f;
// Rows whose width was not refined carry an esd of 0; only real esds weigh.
constexpr float MIN_FWHM_ESD = 0.0001f;
// The determinant S Sxx - Sx^2 relative to S Sxx is the weighted spread of
// tan |theta|; below this, 32-bit sums cannot tell it from rounding, and a
// and b would be rounding noise or no numbers at all.
constexpr float MIN_RELATIVE_SPREAD = 1.0e-6f;

// The window and its widgets (group 6).
constexpr int WINDOW = 1, FIELD_A = 2, FIELD_B = 3, SAVE = 5, ESD_A = 6, ESD_B = 7;
constexpr int32 CODE_QUIT = 64, CODE_SAVE = 65;

int32 widget(int j) { return WIDGETS.WIDGET_ID(6, j); }

void close_window() {
  gmRemoveWindow(widget(WINDOW));
  gmSetActiveWindow(WIDGETS.MASTER_WINDOW);
}

// A value from a field, or the one stored before when the field holds no number.
void store(float& parameter, float value) {
  if (std::isfinite(value)) parameter = value;
}

}  // namespace

FwhmModel FIT_FWHM_MODEL() {
  const ReflectionList& list = REFLECTION_LIST;
  const int32 nref = std::clamp<int32>(list.NREF, 0, MAX_REFLECTIONS);
  float S = 0, Sx = 0, Sy = 0, Sxx = 0, Sxy = 0;
  FwhmModel m;
  for (int i = 1; i <= nref; ++i) {
    const float s = list.ANGOBS(i, 6);
    if (!(s > MIN_FWHM_ESD)) continue;
    const float y = list.ANGOBS(i, 5);
    // The model gives the start widths: a width outside the FWHM limits (a
    // weak peak's, which no width test judged) is none to start from.
    if (LIMITS_APPLY(PARAMETER_INDEX::FWHM) && OUTSIDE_FIT_LIMITS(PARAMETER_INDEX::FWHM, y)) continue;
    const float x = std::tan(std::fabs(list.ANGOBS(i, 1)) * HALF_RAD_PER_DEG);
    const float w = 1.0f / (s * s);
    ++m.rows;
    S += w;
    Sx += w * x;
    Sy += w * y;
    Sxx += w * x * x;
    Sxy += w * x * y;
  }
  if (m.rows == 0) return m;

  const float D = S * Sxx - Sx * Sx;
  const float a = (Sxx * Sy - Sx * Sxy) / D;
  const float b = (S * Sxy - Sx * Sy) / D;
  const float esd_a = std::sqrt(Sxx / D);
  const float esd_b = std::sqrt(S / D);
  const bool solvable = D > MIN_RELATIVE_SPREAD * S * Sxx && std::isfinite(a) && std::isfinite(b) &&
                        std::isfinite(esd_a) && std::isfinite(esd_b);
  if (!solvable) {
    m.singular = true;
    return m;
  }
  m.a = a;
  m.b = b;
  m.esd_a = esd_a;
  m.esd_b = esd_b;
  return m;
}

void CALC_FWHM() {
  if (REFLECTION_LIST.PREPROCESSED != 1) {
    gmDisplayErrorBox("Kalvoro", "Run PreProcess first");
    return;
  }
  const FwhmModel m = FIT_FWHM_MODEL();
  gmSetValueSetting(widget(FIELD_A), m.a);
  gmSetValueSetting(widget(FIELD_B), m.b);
  gmSetValueSetting(widget(ESD_A), m.esd_a);
  gmSetValueSetting(widget(ESD_B), m.esd_b);
  // Without a fitted line there is no model to store: zeros would make every
  // later fit that takes its width from the model fail.
  const bool fitted = m.rows > 0 && !m.singular;
  if (!fitted) {
    const char* why = REFLECTION_LIST.NREF < 1 ? "No FWHM model: the preprocessed list holds no reflection"
                      : m.rows == 0            ? "No FWHM model: no reflection of the list has a refined FWHM with an esd"
                                               : "No FWHM model: the widths need reflections at two or more 2theta values";
    gmDisplayMessageBox("Kalvoro", why, GICON_INFORMATION, GBUTTONS_OK);
  }
  gmSetWidgetStatus(widget(SAVE), fitted ? GSTATUS_SELECTABLE : GSTATUS_GREYED);
  gmDrawWindow(widget(WINDOW));
  gmSetActiveWindow(widget(WINDOW));

  for (;;) {
    const int32 code = gmAction();
    // The master window closed asks first, as it does while no command runs.
    if (code == GCODE_MASTER_CLOSED && EXIT_WANTED()) END_PROGRAM("", 0);
    if (code == CODE_SAVE && fitted) {
      // The fields, not the fit: the user may have edited them.
      store(PROFILE_BLOCK.PKPAR(2, 1), gmEnqValueSetting(widget(FIELD_A)));
      store(PROFILE_BLOCK.PKPAR(2, 2), gmEnqValueSetting(widget(FIELD_B)));
      close_window();
      return;
    }
    if (code == CODE_QUIT) {
      close_window();
      return;
    }
  }
}

}  // namespace kalvoro
