// The manual profile fit ("Manual profile fit").
#pragma once

namespace kalvoro {

void MANUAL_FIT();

}  // namespace kalvoro
