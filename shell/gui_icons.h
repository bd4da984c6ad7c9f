// The program's two images: the master window's icon and the emblem in the
// master window. Resource numbers as the kit receives them, images as XPM.
#pragma once

#include <cstdint>

namespace kalvoro {

constexpr std::int32_t ICON_WINDOW = 1;
constexpr std::int32_t ICON_EMBLEM = 2;
constexpr std::int32_t ICON_FORMAT = 4;  // the kit's icon format of the program's resources

// The XPM lines of a resource, nullptr for an unknown number.
const char* const* ICON_XPM(std::int32_t resource);

}  // namespace kalvoro
