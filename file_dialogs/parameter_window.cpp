// The window shown at start-up while no instrument parameter file has been opened.
#include "file_dialogs/file_dialogs.h"
#include "platform/kit.h"
#include "records/records.h"

namespace kalvoro {

namespace {
constexpr int32 CODE_OPEN_FILE = 811;
constexpr int32 CODE_EXIT = 812;
}  // namespace

void ASK_PARAMETER_FILE(std::int32_t& answer) {
  const int32 window = WIDGETS.WIDGET_ID(8, 10);
  gmDrawWindow(window);
  gmSetActiveWindow(window);
  for (;;) {
    const int32 code = gmAction();
    if (code == CODE_EXIT) {
      answer = 1;
      break;
    }
    if (code == CODE_OPEN_FILE) {
      int32 status = 1;
      OPEN_PARAMETER_FILE(status);
      if (status == 0) {
        answer = 0;
        break;
      }
      continue;  // the browser was cancelled: the window waits as it stands
    }
    gmDrawWindow(window);
  }
  gmRemoveWindow(window);
  gmSetActiveWindow(WIDGETS.MASTER_WINDOW);
}

}  // namespace kalvoro
