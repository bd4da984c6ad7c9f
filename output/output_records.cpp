// Where the open integrated data file holds each measurement's record group,
// and the replacements waiting for the next commit.
#include "output/output_records.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "shell/program_end.h"
#include "textio/channels.h"

namespace kalvoro {

namespace {

// Replacements are written when they take as many bytes as the file, and not
// sooner than at this many: each commit copies the whole file once, so
// commits at least a file's size apart keep a run's cost linear and the
// memory held below the file's size.
constexpr std::int64_t MIN_HELD_BYTES = 1 << 16;

struct Key {
  textio::FileIdentity data;  // the user's data file, not the converted work file
  int32 ISEQ = 0;
  int32 STD_INDEX = 0;
  bool operator<(const Key& o) const {
    return std::tie(data, ISEQ, STD_INDEX) < std::tie(o.data, o.ISEQ, o.STD_INDEX);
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

// The data file the user opened, by identity; the last identity of the same
// name when it can no longer be looked up (moved away while in use).
textio::FileIdentity data_identity() {
  static std::string last_path;
  static textio::FileIdentity last;
  const ProgramState& ps = PROGRAM_STATE;
  if (ps.DATA_OPEN != 1) return {};
  const std::string path = std::string(ps.DATA_DIR.trimmed()) + std::string(ps.DATA_FILE.trimmed());
  textio::FileIdentity id;
  if (textio::file_identity(path, id)) {
    last_path = path;
    last = id;
    return id;
  }
  return path == last_path ? last : textio::FileIdentity{};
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
    h.failed = true;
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
  const Key key{data_identity(), ISEQ, STD_INDEX};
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
      h.failed = true;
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
