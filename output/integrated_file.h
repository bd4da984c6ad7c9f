// The integrated data file and its output-format dialogue.
#pragma once

namespace kalvoro {

// Shows "Output Format"; "Save + Exit" sets OUTPUT_FORMAT, "Quit" leaves it.
void OUTPUT_FORMAT_DIALOG();

}  // namespace kalvoro
