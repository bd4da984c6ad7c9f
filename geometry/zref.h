// Eight-position centring ("Zref").
#pragma once

namespace kalvoro {

void ZREF();

}  // namespace kalvoro
