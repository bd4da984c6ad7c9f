// Free-format (list-directed) input: the values of one read are taken in
// order, separated by blanks, commas or both. A read starts at the beginning
// of a record; when the record ends first it goes on in the next one (for a
// channel), and what is left of the record in which it ends is passed over.
//
//   ListRead r(UNIT::PARAMETERS);   // reads from the next record of a channel
//   r >> a >> b >> n;
//   if (!r.ok()) ... r.status() tells end of file from a bad value
//
//   ListRead r(text);               // from that record only
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kalvoro::textio {

enum class ListStatus {
  OK,
  END_OF_FILE,  // the records ran out before every item had a value
  ERROR,        // a value that is not a number of the item's kind, or a read failure
};

class ListRead {
 public:
  // Reads from unit, starting with its next record.
  explicit ListRead(int unit);
  // Reads from one record (a text); running out of it is END_OF_FILE.
  explicit ListRead(std::string_view record);

  // An integer item must be written as an integer ("12", "-3"); a real item
  // takes any number ("12", "1.5", "-.5E-3", "2D0"). A quoted text is no
  // number for either ("'1.5'" is an error, as in Fortran). After a failure, further
  // items are left unchanged. Two commas in a row, or "*"-less null values,
  // leave their item unchanged; a "/" ends the read with the remaining items
  // unchanged, as in Fortran.
  ListRead& operator>>(std::int32_t& value);
  ListRead& operator>>(float& value);
  ListRead& operator>>(double& value);
  // A text item: a quoted text ('...' or "...") or a run of characters up to
  // the next blank, comma or slash.
  ListRead& operator>>(std::string& value);

  bool ok() const { return status_ == ListStatus::OK; }
  // How many items received a value: a null value ("," or "r*"), an item
  // left by "/", and an item after a failure count as none.
  int values() const { return values_; }
  ListStatus status() const { return status_; }

 private:
  // The next value's text; false when the read cannot give one (status set,
  // or the read was ended by "/"). null_value: the item keeps its value.
  bool next_token(std::string& token, bool& null_value);
  bool next_record();
  template <class Real>
  ListRead& read_real(Real& value);

  int unit_ = 0;
  bool from_unit_ = false;
  int values_ = 0;
  bool quoted_ = false;          // the last token was a quoted text
  std::string record_;
  std::size_t pos_ = 0;
  bool have_record_ = false;
  bool ended_by_slash_ = false;
  bool after_value_ = false;
  int repeat_left_ = 0;          // values still to come from an "r*c" item
  std::string repeat_token_;
  bool repeat_null_ = false;
  ListStatus status_ = ListStatus::OK;
};

}  // namespace kalvoro::textio
