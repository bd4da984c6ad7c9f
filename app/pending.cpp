// Temporary stand-ins for routines that other work in progress provides.
#include "app/scan_plot.h"
#include "data/records.h"
#include "platform/gino.h"

namespace kalvoro {

// What the scan plot's routine does, so that plots drawn after it land in the frame.
void CLEAR_PLOT() {
  FRAACT(WIDGETS.GRAPHICS_FRAME);
  FRACLE(WIDGETS.GRAPHICS_FRAME);
  FRAENQ(WIDGETS.GRAPHICS_FRAME, PLOT_WINDOW.XMIN, PLOT_WINDOW.YMIN, PLOT_WINDOW.XMAX, PLOT_WINDOW.YMAX);
}

}  // namespace kalvoro
