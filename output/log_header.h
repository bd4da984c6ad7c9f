// The log: opened with its header ("Open log file").
#pragma once

namespace kalvoro {

// Lets the user choose the log (appended to, with carriage control) and
// writes the header (date, data and output file names, title) and the
// input-type summary to it. A cancelled choice writes nothing and leaves no
// log open, also when one was open before.
void START_LOG();

}  // namespace kalvoro
