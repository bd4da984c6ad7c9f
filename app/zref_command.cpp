// The "Zref" command: the menu change before the centring itself.
#include "app/fit_session.h"
#include "app/program_end.h"
#include "geometry/zref.h"

namespace kalvoro {

void ZREF() {
  WORKING_WINDOW(1);
  // "Zref" is greyed from here on, whatever the outcome: the replaced list
  // must never be grouped a second time. Only the next "Preprocess" enables it.
  SET_REFINE_MENU(1, 1);
  ZREF_GROUPS();
}

}  // namespace kalvoro
