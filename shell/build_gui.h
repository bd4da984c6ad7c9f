// The whole user interface, built once at start-up.
#pragma once

#include <cstdint>

namespace kalvoro {

// Opens the graphics layer and the kit, defines the layout grid and creates
// the master window (graphics frame, status bar, emblem, browse panel showing
// only "Exit", information lines), the four menus and every dialogue, hidden;
// then hands the interface to the kit (gmManage). Every identifier goes into
// WIDGETS. Returns without waiting for an event.
void BUILD_GUI();

// WIDGETS.WIDGET_ID(group, index), 0 outside 1..10 x 1..100: the widget
// locator that lets session scripts name "widget G J".
std::int32_t WIDGET_AT(std::int32_t group, std::int32_t index);

}  // namespace kalvoro
