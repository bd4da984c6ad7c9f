// The file dialogues.
#pragma once

namespace kalvoro {

void OPEN_OUTPUT_FILE();

}  // namespace kalvoro
