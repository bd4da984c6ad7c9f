// Temporary stand-ins for routines that other work in progress provides.
#include "app/fit_session.h"
#include "app/scan_plot.h"
#include "data/records.h"
#include "platform/gino.h"

namespace kalvoro {

// Leaves the menu as it is until the real routine lands.
void SET_REFINE_MENU(std::int32_t, std::int32_t) {}

// What the scan plot's routine does, so that plots drawn after it land in the frame.
void CLEAR_PLOT() {
  FRAACT(WIDGETS.GRAPHICS_FRAME);
  FRACLE(WIDGETS.GRAPHICS_FRAME);
  FRAENQ(WIDGETS.GRAPHICS_FRAME, PLOT_WINDOW.XMIN, PLOT_WINDOW.YMIN, PLOT_WINDOW.XMAX, PLOT_WINDOW.YMAX);
}

}  // namespace kalvoro
