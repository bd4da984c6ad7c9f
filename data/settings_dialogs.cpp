// The peak-parameter defaults and diffractometer-constants dialogues.
#include "data/settings_dialogs.h"

#include "platform/kit.h"
#include "records/records.h"

namespace kalvoro {

namespace {

constexpr int32 SETTINGS = 5;  // window group of both dialogues
constexpr int32 CODE_QUIT = 531;
constexpr int32 CODE_SAVE = 541;
constexpr int32 CODE_OK = 511;
// An intensity ratio at or below this means one line: the second wavelength
// is then neither needed nor taken from the window.
constexpr float ONE_LINE_RATIO = 0.01f;

int32 W(int32 j) { return WIDGETS.WIDGET_ID(SETTINGS, j); }

// The wavelengths the fields would store, or the reason they cannot: a
// wavelength of 0 or less gives no Bragg angle, and the alpha2 shift of every
// later reflection would be no number. With one wavelength declared there is
// no alpha2 line whatever the fields hold (ALPHA2_LINE): the Iratio field
// keeps what a data set of two lines left there, beside a second wavelength
// shown as 0, and must not stop the dialogue.
const char* wavelength_fault() {
  const float LAMBDA1 = gmEnqValueSetting(W(39));
  const float LAMBDA2 = gmEnqValueSetting(W(40));
  const float RATIO = gmEnqValueSetting(W(38));
  if (!(LAMBDA1 > 0.0f)) return "The first wavelength must be greater than 0";
  if (INSTRUMENT.NWAVE != 1 && RATIO > ONE_LINE_RATIO && !(LAMBDA2 > 0.0f))
    return "With Iratio above 0.01 the second wavelength must be greater than 0";
  return nullptr;
}

}  // namespace

void PEAK_DEFAULTS_DIALOG(int32& QUIT) {
  gmSetWidgetStatus(W(31), GSTATUS_SELECTABLE);
  gmSetWidgetStatus(W(41), GSTATUS_SELECTABLE);
  SHOW_PEAK_DEFAULTS();
  gmSetActiveWindow(W(30));
  for (;;) {
    const int32 CODE = gmAction();
    if (CODE == CODE_QUIT) {
      QUIT = 1;
      break;
    }
    if (CODE == CODE_SAVE) {
      if (const char* fault = wavelength_fault()) {
        gmDisplayMessageBox("Kalvoro", fault, GICON_INFORMATION, GBUTTONS_OK);
        continue;
      }
      READ_PEAK_DEFAULTS();
      QUIT = 0;
      break;
    }
  }
  gmRemoveWindow(W(30));
  gmSetActiveWindow(WIDGETS.MASTER_WINDOW);
}

void SHOW_PEAK_DEFAULTS() {
  const ProfileBlock& PB = PROFILE_BLOCK;
  gmSetValueSetting(W(32), PB.PKPAR(2, 1));
  gmSetValueSetting(W(33), PB.PKPAR(2, 2));
  gmSetValueSetting(W(37), PB.PKPAR(5, 1));
  gmSetValueSetting(W(39), INSTRUMENT.WAVEL(1));
  if (INSTRUMENT.NWAVE == 2) {
    gmSetValueSetting(W(38), PB.PKPAR(6, 1));
    gmSetValueSetting(W(40), INSTRUMENT.WAVEL(2));
  } else {
    // One line: the Iratio field keeps what it last showed.
    gmSetValueSetting(W(40), 0.0f);
  }
  gmDrawWindow(W(30));
}

void READ_PEAK_DEFAULTS() {
  ProfileBlock& PB = PROFILE_BLOCK;
  PB.PKPAR(2, 1) = gmEnqValueSetting(W(32));
  PB.PKPAR(2, 2) = gmEnqValueSetting(W(33));
  PB.PKPAR(5, 1) = gmEnqValueSetting(W(37));
  PB.PKPAR(6, 1) = gmEnqValueSetting(W(38));
  INSTRUMENT.IRATIO = PB.PKPAR(6, 1);
  INSTRUMENT.WAVEL(1) = gmEnqValueSetting(W(39));
  if (INSTRUMENT.IRATIO > ONE_LINE_RATIO) INSTRUMENT.WAVEL(2) = gmEnqValueSetting(W(40));
}

void DIFFRACTOMETER_DIALOG() {
  gmSetWidgetStatus(W(11), GSTATUS_SELECTABLE);
  SHOW_DIFFRACTOMETER();
  gmSetActiveWindow(W(10));
  while (gmAction() != CODE_OK) {
  }
  gmRemoveWindow(W(10));
  gmSetActiveWindow(WIDGETS.MASTER_WINDOW);
}

void SHOW_DIFFRACTOMETER() {
  const Instrument& IN = INSTRUMENT;
  for (int i = 1; i <= 4; ++i) gmSetValueSetting(W(12 + i), static_cast<float>(IN.PARITY(i)));
  if (IN.MONO_PRESENT == 0) {
    gmSetTextSetting(W(17), "No Monochromator");
    for (int j = 18; j <= 21; ++j) gmSetWidgetStatus(W(j), GSTATUS_OUT_OF_VIEW);
  } else {
    gmSetTextSetting(W(17), "Monochromator 2Theta");
    for (int j = 18; j <= 20; ++j) gmSetWidgetStatus(W(j), GSTATUS_SELECTABLE);
    gmSetValueSetting(W(18), IN.MONO_2THETA);
    gmSetValueSetting(W(20), IN.MONO_DIHEDRAL);
    if (IN.MONO_PARALLEL == 0) {
      gmSetWidgetStatus(W(21), GSTATUS_OUT_OF_VIEW);
    } else {
      gmSetTextSetting(W(21), IN.MONO_PARALLEL == 1 ? "Parallel" : "Anti-parallel");
      gmSetWidgetStatus(W(21), GSTATUS_SELECTABLE);
    }
  }
  gmSetValueSetting(W(22), IN.ATTEN);
  gmSetValueSetting(W(23), IN.RCRS(2));
  gmDrawWindow(W(10));
}

}  // namespace kalvoro
