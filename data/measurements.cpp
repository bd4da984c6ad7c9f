// The measurements of the work file by their own values.
#include "data/measurements.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "data/work_file.h"
#include "records/records.h"
#include "textio/channels.h"
#include "textio/hash.h"

namespace kalvoro {
namespace {

// The values in a fixed order, four bytes each (little-endian), hashed
// whole. -0.0 and 0.0 are one value ("-0.0000" and "0.0000" in a field),
// and every NaN one bit pattern.
class ValueBytes {
 public:
  void add(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  }
  void add(int32 v) { add(static_cast<std::uint32_t>(v)); }
  void add(float v) {
    v += 0.0f;
    std::uint32_t bits = 0x7FC00000u;
    if (v == v) std::memcpy(&bits, &v, sizeof bits);
    add(bits);
  }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

textio::Fingerprint values_hash(const StoredReflection& r) {
  ValueBytes v;
  for (int i = 1; i <= 3; ++i) v.add(r.HKL(i));
  for (int i = 1; i <= 4; ++i) v.add(r.ANGLES(i));
  v.add(r.STD_INDEX);
  v.add(r.NSTEPS);
  for (int32 i = 1; i <= r.NSTEPS; ++i) v.add(r.COUNTS(i));
  return textio::hash_bytes(v.bytes());
}

struct Entry {
  std::int64_t place = 0;
  MeasurementKey key;
};

// The keys of the work file's reflections up to where it has been read, by
// place, for the opening of the work file they were read from.
struct Index {
  std::uint64_t opening = 0;
  std::vector<Entry> entries;  // in file order, so by place
  std::int64_t resume = -1;    // where reading goes on (-1: from the "DATA" line)
  bool broken = false;         // a read failed: nothing more is read
  bool read_anew = false;      // read again from the start once, for a place it did not hold
};

Index& index() {
  static Index i;
  return i;
}

// The ranks of the entries from the first new one on: each one's place in
// file order among the entries with its values. (Sorted here rather than
// counted in a table as they are read: the table would cost more memory
// than the entries themselves.)
void rank_from(std::vector<Entry>& entries, std::size_t first_new) {
  if (first_new >= entries.size()) return;
  std::vector<std::uint32_t> order(entries.size());
  std::iota(order.begin(), order.end(), 0u);
  const auto values = [&](std::uint32_t n) { return std::make_pair(entries[n].key.h1, entries[n].key.h2); };
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return values(a) < values(b); });
  std::int64_t rank = 0;
  for (std::size_t n = 0; n < order.size(); ++n) {
    rank = n > 0 && values(order[n]) == values(order[n - 1]) ? rank + 1 : 0;
    if (order[n] >= first_new) entries[order[n]].key.rank = rank;
  }
}

// Reads on from where the index stands to the end of the work file, when
// it does not reach the reflection at place: the whole file at the first
// key, then only what was added to it since (a Standard data file is the
// work file itself, and may grow while it is read). One pass, not a few
// records a time: each pass moves the work file's read position away and
// back.
void read_up_to(Index& x, int unit, std::int64_t place) {
  if (x.broken || (!x.entries.empty() && x.entries.back().place >= place)) return;
  const std::size_t before = x.entries.size();
  const std::int64_t at = SCAN_WORK_FILE(unit, x.resume, [&](const StoredReflection& r) {
    const textio::Fingerprint hash = values_hash(r);
    x.entries.push_back({r.PLACE, {hash.h1, hash.h2, 0}});
    return true;
  });
  if (at < 0) x.broken = true;
  else x.resume = at;
  rank_from(x.entries, before);
}

const Entry* find(const Index& x, std::int64_t place) {
  const auto it = std::lower_bound(x.entries.begin(), x.entries.end(), place,
                                   [](const Entry& e, std::int64_t p) { return e.place < p; });
  return it != x.entries.end() && it->place == place ? &*it : nullptr;
}

}  // namespace

bool CURRENT_MEASUREMENT(MeasurementKey& key) {
  const std::int64_t place = CURRENT_REFLECTION_PLACE();
  if (place < 0) return false;
  const int unit = PROGRAM_STATE.WORK_UNIT;
  Index& x = index();
  const std::uint64_t opening = textio::opening(unit);
  if (x.opening != opening) {
    x = Index();
    x.opening = opening;
  }
  read_up_to(x, unit, place);
  const Entry* e = find(x, place);
  if (!e && !x.read_anew) {
    // The file changed under the program since it was read (a Standard
    // data file is the work file itself, and may be edited in place).
    x = Index();
    x.opening = opening;
    x.read_anew = true;
    read_up_to(x, unit, place);
    e = find(x, place);
  }
  if (e) {
    key = e->key;
  } else {
    key = MeasurementKey();
    key.rank = -1 - place;
  }
  return true;
}

}  // namespace kalvoro
