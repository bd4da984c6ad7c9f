// What tells one measurement of the data set in use from every other,
// whatever file it was read from: its own values, not its file or its place.
#pragma once

#include <cstdint>

namespace kalvoro {

// A measurement: a hash of the values of its reflection as the work file
// holds them (indices, the four angles, standard index, number of steps and
// counts), and its rank among the reflections of the work file with the
// same values (0 for the first of them, 1 for the next...).
//
// The same measurement read again has the same key from any file that holds
// it: the data file grown by the rest of the collection, the same file with
// other line ends, its copy written by "Write Std datafile", a converted
// layout or that copy of it. Left out are what a reading of the same
// measurement may give otherwise: the sequence number (counted by some
// readers, so a file that lost its first reflections numbers the rest
// anew), the omega step (typed by the user for the Old Tarvel and Phillips
// Febo layouts), the time factor (of a filtered reflection it holds the
// parameter file's attenuator factor), the type letter and the spare field.
// Two measurements are not told apart by these alone: the counts of every
// step at the same angles are the measurement.
struct MeasurementKey {
  std::uint64_t h1 = 0;
  std::uint64_t h2 = 0;
  // The rank; for a reflection that is not where the work file was read
  // (the file changed under the program), -1 - its place in the work file.
  std::int64_t rank = 0;
  bool operator==(const MeasurementKey& o) const { return h1 == o.h1 && h2 == o.h2 && rank == o.rank; }
  bool operator<(const MeasurementKey& o) const {
    if (h1 != o.h1) return h1 < o.h1;
    if (h2 != o.h2) return h2 < o.h2;
    return rank < o.rank;
  }
};

// The key of the current reflection (the one READ_STD_REFLECTION loaded last
// from the work file on WORK_UNIT); false when none read from it is current.
// The work file is read once, whole, the first time a key is asked for
// there, and what it gains later when a key beyond is asked for (the read
// position stays where it was).
bool CURRENT_MEASUREMENT(MeasurementKey& key);

}  // namespace kalvoro
