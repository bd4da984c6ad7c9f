// Free-format (list-directed) input from a channel or from one record.
#include "textio/list_read.h"

#include <charconv>
#include <limits>

#include "textio/channels.h"
#include "textio/fixed_read.h"

namespace kalvoro::textio {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool ends_value(char c) { return is_blank(c) || c == ',' || c == '/'; }

}  // namespace

ListRead::ListRead(int unit) : unit_(unit), from_unit_(true) {}

ListRead::ListRead(std::string_view record) : record_(record), have_record_(true) {}

bool ListRead::next_record() {
  if (!from_unit_) {
    status_ = ListStatus::END_OF_FILE;
    return false;
  }
  switch (read_record(unit_, record_, -1)) {
    case ReadResult::OK: break;
    case ReadResult::END_OF_FILE: status_ = ListStatus::END_OF_FILE; return false;
    case ReadResult::ERROR: status_ = ListStatus::ERROR; return false;
  }
  pos_ = 0;
  have_record_ = true;
  return true;
}

bool ListRead::next_token(std::string& token, bool& null_value) {
  null_value = false;
  if (status_ != ListStatus::OK || ended_by_slash_) return false;
  if (repeat_left_ > 0) {
    --repeat_left_;
    token = repeat_token_;
    null_value = repeat_null_;
    return true;
  }
  if (!have_record_ && !next_record()) return false;
  for (;;) {
    while (pos_ < record_.size() && is_blank(record_[pos_])) ++pos_;
    if (pos_ >= record_.size()) {
      // The end of a record separates like a blank; the read goes on in the next.
      if (!next_record()) return false;
      continue;
    }
    const char c = record_[pos_];
    if (c == ',') {
      ++pos_;
      if (after_value_) {
        after_value_ = false;  // the separator after the value just taken
        continue;
      }
      null_value = true;  // two commas with nothing between: a null value
      return true;
    }
    if (c == '/') {
      ended_by_slash_ = true;
      return false;
    }
    break;
  }
  token.clear();
  const char c = record_[pos_];
  quoted_ = c == '\'' || c == '"';
  if (c == '\'' || c == '"') {
    // A quoted text; a doubled quote stands for one. It may not span records.
    ++pos_;
    for (;;) {
      if (pos_ >= record_.size()) { status_ = ListStatus::ERROR; return false; }
      if (record_[pos_] == c) {
        if (pos_ + 1 < record_.size() && record_[pos_ + 1] == c) { token += c; pos_ += 2; continue; }
        ++pos_;
        break;
      }
      token += record_[pos_++];
    }
  } else {
    while (pos_ < record_.size() && !ends_value(record_[pos_])) token += record_[pos_++];
  }
  after_value_ = true;
  // "r*c" stands for r copies of c, "r*" for r null values.
  const std::size_t star = token.find('*');
  if (c != '\'' && c != '"' && star != std::string::npos && star > 0) {
    int r = 0;
    const auto res = std::from_chars(token.data(), token.data() + star, r);
    if (res.ec == std::errc() && res.ptr == token.data() + star && r > 0) {
      repeat_token_ = token.substr(star + 1);
      repeat_null_ = repeat_token_.empty();
      repeat_left_ = r - 1;
      token = repeat_token_;
      null_value = repeat_null_;
    }
  }
  return true;
}

ListRead& ListRead::operator>>(std::int32_t& value) {
  std::string t;
  bool null_value = false;
  if (!next_token(t, null_value) || null_value) return *this;
  std::int64_t v = 0;
  // An integer item must be written as an integer: "3.0" is an error.
  if (t.empty() || quoted_ || !parse_int_field(t, v) || v < std::numeric_limits<std::int32_t>::min() ||
      v > std::numeric_limits<std::int32_t>::max()) {
    status_ = ListStatus::ERROR;
    return *this;
  }
  value = static_cast<std::int32_t>(v);
  ++values_;
  return *this;
}

template <class Real>
ListRead& ListRead::read_real(Real& value) {
  std::string t;
  bool null_value = false;
  if (!next_token(t, null_value) || null_value) return *this;
  Real v = 0;
  if (t.empty() || quoted_ || !parse_real_field(t, 0, v)) {
    status_ = ListStatus::ERROR;
    return *this;
  }
  value = v;
  ++values_;
  return *this;
}

ListRead& ListRead::operator>>(float& value) { return read_real(value); }
ListRead& ListRead::operator>>(double& value) { return read_real(value); }

ListRead& ListRead::operator>>(std::string& value) {
  std::string t;
  bool null_value = false;
  if (!next_token(t, null_value) || null_value) return *this;
  value = t;
  ++values_;
  return *this;
}

}  // namespace kalvoro::textio
