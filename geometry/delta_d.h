// The delta-d/d check ("Delta-d/d").
#pragma once

namespace kalvoro {

void DELTA_D();

}  // namespace kalvoro
