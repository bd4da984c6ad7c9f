// The small modal windows other commands use: the omega step question and
// the window shown while no instrument parameter file has been opened.
#pragma once

#include <cstdint>

namespace kalvoro {

// Shows "Input omega step size:" and waits for "Ok"; step receives the value
// accepted, at least 0.001 degrees. Every other code is consumed.
void ASK_STEP_SIZE(float& step);

// Shows "No parameter file has been opened." and waits for one of its own
// answers: answer 0 when a parameter file was opened and read from it
// ("Open File"), 1 for "Exit". Every other code is consumed.
void ASK_PARAMETER_FILE(std::int32_t& answer);

}  // namespace kalvoro
