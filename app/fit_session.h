// The end of a fitting command and the state of the refinement menu entries.
#pragma once

#include <cstdint>

namespace kalvoro {

// Enables or greys the "Utilities" entries that work on the reflection list
// and keeps REFLECTION_LIST.PREPROCESSED.
void SET_REFINE_MENU(std::int32_t on, std::int32_t nozref);

}  // namespace kalvoro
