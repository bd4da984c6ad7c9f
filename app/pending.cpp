// Temporary stand-ins for routines that other work in progress provides.
#include "app/fit_session.h"

namespace kalvoro {

// Leaves the menu as it is until the real routine lands.
void SET_REFINE_MENU(std::int32_t, std::int32_t) {}

}  // namespace kalvoro
