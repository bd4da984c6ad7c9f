// The integrated data file and its output-format dialogue.
#pragma once

namespace kalvoro {

// Shows "Output Format"; "Save + Exit" sets OUTPUT_FORMAT, "Quit" leaves it.
void OUTPUT_FORMAT_DIALOG();

// Appends the current reflection to the integrated data file.
void WRITE_INTEGRATED_REFLECTION();

}  // namespace kalvoro
