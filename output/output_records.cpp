// Where the open integrated data file holds each measurement's record group.
#include "output/output_records.h"

#include <cstdint>
#include <map>
#include <utility>

#include "textio/channels.h"

namespace kalvoro {

namespace {

struct Place {
  std::int64_t start = 0;
  std::int64_t length = 0;
};

struct Held {
  std::uint64_t opening = 0;  // the opening of the output channel these places belong to
  std::map<std::pair<int32, int32>, Place> groups;
};

Held& held() {
  static Held h;
  return h;
}

// The places of the file now open on the output channel: a file opened
// since (another one, or the same one emptied or appended to) starts empty.
Held& current() {
  Held& h = held();
  const std::uint64_t now = textio::opening(UNIT::OUTPUT);
  if (h.opening != now) {
    h.groups.clear();
    h.opening = now;
  }
  return h;
}

}  // namespace

bool PUT_OUTPUT_RECORDS(int32 ISEQ, int32 STD_INDEX, const std::vector<std::string>& RECORDS) {
  Held& h = current();
  std::string bytes;
  for (const std::string& r : RECORDS) {
    bytes += r;
    bytes += '\n';
  }
  const auto key = std::make_pair(ISEQ, STD_INDEX);
  const auto it = h.groups.find(key);
  if (it == h.groups.end()) {
    if (bytes.empty()) return true;
    // Only this writer writes the channel, so its position is the file's end.
    const std::int64_t end = textio::tell(UNIT::OUTPUT);
    if (!textio::splice(UNIT::OUTPUT, end, end, bytes)) return false;
    h.groups[key] = Place{end, static_cast<std::int64_t>(bytes.size())};
    return true;
  }
  const Place old = it->second;
  if (!textio::splice(UNIT::OUTPUT, old.start, old.start + old.length, bytes)) return false;
  const std::int64_t shift = static_cast<std::int64_t>(bytes.size()) - old.length;
  if (shift != 0)
    for (auto& g : h.groups)
      if (g.second.start > old.start) g.second.start += shift;
  if (bytes.empty()) h.groups.erase(it);
  else it->second.length = static_cast<std::int64_t>(bytes.size());
  return true;
}

int32 OUTPUT_RECORDS_HELD() {
  if (PROGRAM_STATE.OUTPUT_OPEN != 1) return 0;
  return static_cast<int32>(current().groups.size());
}

}  // namespace kalvoro
