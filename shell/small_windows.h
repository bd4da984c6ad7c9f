// The small modal window other commands use: the omega step question.
#pragma once

namespace kalvoro {

// Shows "Input omega step size:" and waits for "Ok"; step receives the value
// accepted, at least 0.001 degrees. Every other code is consumed.
void ASK_STEP_SIZE(float& step);

}  // namespace kalvoro
