// Where the open integrated data file holds each measurement's record group,
// and the replacements waiting for the next commit.
#include "output/output_records.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "data/measurements.h"
#include "data/work_file.h"
#include "output/integrated_file.h"
#include "platform/kit.h"
#include "shell/program_end.h"
#include "textio/channels.h"
#include "textio/format.h"
#include "textio/guarded_files.h"

namespace kalvoro {

namespace {

// Replacements are written when they take as many bytes as the file, and not
// sooner than at this many: each commit copies the whole file once, so
// commits at least a file's size apart keep a run's cost linear and the
// memory held below the file's size.
constexpr std::int64_t MIN_HELD_BYTES = 1 << 16;

// A measurement, known by its own values (data/measurements.h), not by the
// file it was read from nor by its sequence number: read again from any file
// that holds it (the data file grown, converted to other line ends, its
// "Write Std datafile" copy) it has the same key, and measurements that share
// a number (two runs joined in one data file, each numbered from 1) have
// their own. Only while no data set is open (no work file) is the sequence
// number and standard index all there is.
struct Key {
  MeasurementKey measurement;
  int32 ISEQ = 0;
  int32 STD_INDEX = 0;
  bool operator<(const Key& o) const {
    return std::tie(measurement, ISEQ, STD_INDEX) < std::tie(o.measurement, o.ISEQ, o.STD_INDEX);
  }
};

// Where a group stands in the file now.
struct Place {
  std::int64_t start = 0;
  std::int64_t length = 0;
};

struct Held {
  std::uint64_t opening = 0;  // the opening of the output channel these groups belong to
  std::map<Key, Place> groups;
  std::map<Key, std::string> replaced;  // new bytes for the next commit (empty: the group goes)
  std::int64_t held_bytes = 0;
  std::string line_end = "\n";
  bool owes_line_end = false;
  // What ends the file and stays last (an HKLF 4 end record, blank lines):
  // new groups go in front of it. tail_start -1: nothing, groups go at the end.
  std::int64_t tail_start = -1;
  std::string tail;
  bool failed = false;  // a write failed: the program is ending on it
};

Held& held() {
  static Held h;
  return h;
}

// The groups of the file now open on the output channel: a file opened since
// (another one, or the same one emptied or appended to) starts empty.
Held& current() {
  Held& h = held();
  const std::uint64_t now = textio::opening(UNIT::OUTPUT);
  if (h.opening != now) {
    h = Held();
    h.opening = now;
  }
  return h;
}

// The measurement that the current reflection is.
Key current_measurement(int32 ISEQ, int32 STD_INDEX) {
  Key key;
  if (PROGRAM_STATE.DATA_OPEN == 1 && CURRENT_MEASUREMENT(key.measurement)) return key;
  key.ISEQ = ISEQ;
  key.STD_INDEX = STD_INDEX;
  return key;
}

// Says in a box and in the log which file could not be written and why, how
// many records it holds (each whole: a failed write leaves the file as it
// was), and how many results held or being written are lost.
void report_failure(std::size_t lost) {
  const int error = textio::last_error(UNIT::OUTPUT);
  const std::string reason = error != 0 ? std::strerror(error) : "the system gave no reason";
  const std::string name = std::string(PROGRAM_STATE.OUTPUT_DIR.trimmed()) + PROGRAM_STATE.OUTPUT_FILE.trimmed();
  const std::int64_t records = textio::count_records(UNIT::OUTPUT);
  const std::string holds = records < 0 ? std::string("its records cannot be counted")
                                        : "it holds " + std::to_string(records) + " records, each whole";
  const std::string lost_text = std::to_string(lost) + (lost == 1 ? " result was" : " results were") + " not written";
  GUIERR("Kalvoro", "Error writing the integrated data file " + name + ": " + reason + ". " +
                        static_cast<char>(std::toupper(static_cast<unsigned char>(holds[0]))) + holds.substr(1) +
                        "; " + lost_text + ".");
  if (PROGRAM_STATE.LOG_OPEN != 1) return;
  std::string upper = holds + "; " + lost_text;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  textio::write(UNIT::LOG, textio::SLASH, textio::SLASH, "  ERROR WRITING INTEGRATED DATA FILE ", name, ": ", reason,
                textio::SLASH, "  ", upper);
  textio::flush(UNIT::LOG);
}

bool commit(Held& h) {
  if (h.failed) return false;
  if (h.replaced.empty()) return true;
  std::vector<std::pair<const Key, Place>*> order;
  order.reserve(h.groups.size());
  for (auto& g : h.groups) order.push_back(&g);
  std::sort(order.begin(), order.end(), [](const auto* a, const auto* b) { return a->second.start < b->second.start; });
  std::vector<textio::Replacement> replacements;
  replacements.reserve(h.replaced.size());
  std::vector<const std::string*> bytes(order.size(), nullptr);  // the new bytes of each group in file order
  for (std::size_t n = 0; n < order.size(); ++n) {
    const auto it = h.replaced.find(order[n]->first);
    if (it == h.replaced.end()) continue;
    const Place& P = order[n]->second;
    replacements.push_back({P.start, P.start + P.length, it->second});
    bytes[n] = &it->second;
  }
  if (!textio::rewrite(UNIT::OUTPUT, replacements)) {
    // The file no longer under its name: given up (closed), its replaced
    // records not written; nothing went anywhere else.
    if (textio::name_lost(UNIT::OUTPUT)) return LOSE_OUTPUT_FILE(static_cast<int32>(h.replaced.size())), true;
    h.failed = true;
    report_failure(h.replaced.size());
    return false;
  }
  std::int64_t shift = 0;
  std::vector<Key> gone;
  for (std::size_t n = 0; n < order.size(); ++n) {
    Place& P = order[n]->second;
    P.start += shift;
    if (!bytes[n]) continue;
    const auto length = static_cast<std::int64_t>(bytes[n]->size());
    shift += length - P.length;
    P.length = length;
    if (length == 0) gone.push_back(order[n]->first);
  }
  for (const Key& k : gone) h.groups.erase(k);
  if (h.tail_start >= 0) h.tail_start += shift;  // every group stands before the tail
  h.replaced.clear();
  h.held_bytes = 0;
  return true;
}

// Every end of the program writes what is held. An end for a failed write
// finds the failure noted and leaves the file as the failure left it.
void commit_at_end() {
  Held& h = held();
  if (h.failed || h.opening == 0 || h.opening != textio::opening(UNIT::OUTPUT)) return;
  if (!commit(h)) END_PROGRAM("ERROR WRITING INTEGRATED DATA FILE");
}

}  // namespace

bool PUT_OUTPUT_RECORDS(int32 ISEQ, int32 STD_INDEX, const std::vector<std::string>& RECORDS) {
  static const bool hooked = (AT_PROGRAM_END(&commit_at_end), true);
  (void)hooked;
  Held& h = current();
  if (h.failed) return false;
  std::string bytes;
  for (const std::string& r : RECORDS) {
    bytes += r;
    bytes += h.line_end;
  }
  const Key key = current_measurement(ISEQ, STD_INDEX);
  const auto it = h.groups.find(key);
  if (it == h.groups.end()) {
    if (bytes.empty()) return true;
    // Only this writer writes the channel, so its position is the file's end
    // (a tail starts a line: nothing is owed before it).
    const std::string lead = h.owes_line_end ? h.line_end : std::string();
    const bool before_tail = h.tail_start >= 0;
    const std::int64_t end = before_tail ? h.tail_start : textio::tell(UNIT::OUTPUT);
    if (before_tail ? !textio::insert_before_tail(UNIT::OUTPUT, h.tail_start, bytes, h.tail)
                    : !textio::append_whole(UNIT::OUTPUT, lead + bytes)) {
      if (textio::name_lost(UNIT::OUTPUT)) return LOSE_OUTPUT_FILE(static_cast<int32>(h.replaced.size()) + 1), true;
      h.failed = true;
      report_failure(h.replaced.size() + 1);
      return false;
    }
    if (before_tail) h.tail_start += static_cast<std::int64_t>(bytes.size());
    h.owes_line_end = false;
    Place& P = h.groups[key];
    P.start = end + static_cast<std::int64_t>(lead.size());
    P.length = static_cast<std::int64_t>(bytes.size());
    return true;
  }
  std::string& held_bytes = h.replaced[key];
  h.held_bytes += static_cast<std::int64_t>(bytes.size()) - static_cast<std::int64_t>(held_bytes.size());
  held_bytes = std::move(bytes);
  if (h.held_bytes >= std::max(MIN_HELD_BYTES, textio::tell(UNIT::OUTPUT))) return commit(h);
  return true;
}

void COMMIT_OUTPUT_RECORDS() {
  if (!textio::is_open(UNIT::OUTPUT)) return;
  if (!commit(current())) END_PROGRAM("ERROR WRITING INTEGRATED DATA FILE");
}

void APPEND_OUTPUT_RECORDS(const std::string& line_end, bool owes_line_end, std::int64_t tail_start,
                           const std::string& tail) {
  Held& h = current();
  h.line_end = line_end;
  h.owes_line_end = owes_line_end && tail_start < 0;
  h.tail_start = tail_start;
  h.tail = tail_start >= 0 ? tail : std::string();
}

int32 OUTPUT_RECORDS_HELD() {
  if (PROGRAM_STATE.OUTPUT_OPEN != 1) return 0;
  const Held& h = current();
  auto n = static_cast<int32>(h.groups.size());
  for (const auto& r : h.replaced)
    if (r.second.empty()) --n;
  return n;
}

}  // namespace kalvoro
