// The log: opened with its header ("Open log file").
#pragma once

namespace kalvoro {

void START_LOG();

}  // namespace kalvoro
