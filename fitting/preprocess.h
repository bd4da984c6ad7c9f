// Preprocess: the strong reflections fitted into the reflection list.
#pragma once

namespace kalvoro {

// The "Preprocessing Control" window and the run it starts.
void PREPROCESS_DIALOG();

}  // namespace kalvoro
