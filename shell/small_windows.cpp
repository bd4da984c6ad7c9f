// The omega step question, asked by the layouts whose files carry no step.
#include "shell/small_windows.h"

#include "platform/kit.h"
#include "records/records.h"

namespace kalvoro {

namespace {
constexpr int32 CODE_STEP_OK = 672;
constexpr float SMALLEST_STEP = 0.001f;  // degrees of omega
}  // namespace

void ASK_STEP_SIZE(float& step) {
  const int32 window = WIDGETS.WIDGET_ID(6, 70);
  const int32 field = WIDGETS.WIDGET_ID(6, 71);
  gmDrawWindow(window);
  gmSetActiveWindow(window);
  for (;;) {
    const int32 code = gmAction();
    if (code == CODE_STEP_OK) {
      step = gmEnqValueSetting(field);
      // A NaN typed into the field is no step either.
      if (step >= SMALLEST_STEP) break;
      GUIERR("Kalvoro", "  Step size too small");
      step = SMALLEST_STEP;
      gmSetValueSetting(field, SMALLEST_STEP);
    }
    gmDrawWindow(window);
  }
  gmRemoveWindow(window);
  gmSetActiveWindow(WIDGETS.MASTER_WINDOW);
}

}  // namespace kalvoro
