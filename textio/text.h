// Small text helpers shared by the readers and writers.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace kalvoro::textio {

// Upper case as the program compares keywords and record letters: every
// character code above 96 is lowered by 32.
std::string to_upper(std::string_view text);
char to_upper(char c);

// The text without trailing blanks.
std::string_view trim_right(std::string_view text);

// The longest start of text, at most max_bytes long, that does not end
// inside a UTF-8 character: a character the cut would split is left out
// whole. Bytes that are no UTF-8 at all are left as they are.
std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes);

// Folder separators read from files may be "\" (written on Windows): turns
// them into "/".
std::string to_posix_path(std::string_view path);

}  // namespace kalvoro::textio

namespace kalvoro {

// The 24-character date and time of the log, experiment-file and defaults-file
// headers, English whatever the locale: "Thu Dec 17 03:25:48 2026".
std::string DATE_TEXT();

// Tests fix the clock: a non-null time makes DATE_TEXT report it; null goes
// back to the local time of day.
void SET_DATE_FOR_TESTS(const std::tm* fixed);

}  // namespace kalvoro
