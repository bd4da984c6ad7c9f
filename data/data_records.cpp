// Reading the records of a data file after its header, with the account of
// its lines.
#include "data/data_records.h"


namespace kalvoro {
namespace {

// Only spaces and tabs count as blank; any other character, other whitespace included, makes a
// record hold text.
bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

bool DataRecord::blank() const {
  for (char c : text)
    if (!is_blank(c)) return false;
  return true;
}

bool DataRecord::text_past(int width) const {
  // A negative width means there is no layout, so nothing lies past it.
  if (width < 0) return false;
  // Indices are 0-based, so index width is column width+1: with width 8, "abc     x" has 'x' at
  // index 8 and gives true.
  for (std::size_t i = static_cast<std::size_t>(width); i < text.size(); ++i)
    if (!is_blank(text[i])) return true;
  return false;
}

textio::ReadResult read_data_record(DataRecord& record, int width) {
  // A limit of -1 reads the record whole, however long.
  const textio::ReadResult got = textio::read_record(UNIT::INPUT, record.text, -1);
  if (got != textio::ReadResult::OK) {
    record.text.clear();
    record.length = 0;
    return got;
  }
  // The length is taken before padding, so reaches() sees only real characters: "12 3" padded to
  // width 10 keeps length 4.
  record.length = textio::last_record_length(UNIT::INPUT);
  if (width >= 0 && record.text.size() < static_cast<std::size_t>(width))
    record.text.append(static_cast<std::size_t>(width) - record.text.size(), ' ');
  return got;
}

textio::ReadResult next_data_record(DataRecord& record, int width) {
  for (;;) {
    const textio::ReadResult got = read_data_record(record, width);
    if (got != textio::ReadResult::OK) return got;
    // The loop ends only at a non-blank record or at a read that is not OK.
    if (!LEDGER_BLANK(UNIT::INPUT, record.text)) return got;
  }
}

std::int64_t input_line() { return textio::record_number(UNIT::INPUT); }

void take_line() { LEDGER_MARK(UNIT::INPUT, LINE_USE::TAKEN); }

void leave_out_from(std::int64_t first, std::string_view why) { LEDGER_LEAVE_OUT(first, input_line(), why); }

void mark_rest(int width, const std::function<bool(const DataRecord&)>& part, LINE_USE use, std::string_view why) {
  DataRecord record;
  while (next_data_record(record, width) == textio::ReadResult::OK) {
    if (!part(record)) {
      // Stepping back leaves the first record outside the reflection to be read next; the end of
      // the file simply ends the loop.
      textio::backspace(UNIT::INPUT);
      return;
    }
    LEDGER_MARK(UNIT::INPUT, use, why);
  }
}

void leave_out_reflection(std::int64_t first, const std::string& why, int width,
                          const std::function<bool(const DataRecord&)>& part, int32& status) {
  // Without part, only the lines read so far are reported.
  if (part) mark_rest(width, part, LINE_USE::LOST, why);
  leave_out_from(first, why);
  status = READ_STATUS::SKIPPED;
}

}  // namespace kalvoro
