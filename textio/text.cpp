// Upper-casing, trimming, path separators and the date text.
#include "textio/text.h"

#include <cstdio>

namespace kalvoro::textio {

// Every byte above 96 is lowered by 32, taken as unsigned so bytes 128 to 255 count too: 'a' (97)
// gives 'A' (65), '{' (123) gives '[' (91).
char to_upper(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u > 96 ? static_cast<char>(u - 32) : c;
}

std::string to_upper(std::string_view text) {
  std::string s(text);
  for (char& c : s) c = to_upper(c);
  return s;
}

std::string_view trim_right(std::string_view text) {
  std::size_t n = text.size();
  while (n > 0 && text[n - 1] == ' ') --n;
  return text.substr(0, n);
}

std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  // Back from the cut over continuation bytes (10xxxxxx) to the lead byte of
  // the character the cut falls in; drop that character when its bytes run
  // past the cut.
  std::size_t lead = max_bytes;
  std::size_t back = 0;
  // For "a\xC3\xA9" cut at 2, text[1] is 0xC3, a lead byte, so lead stays 2; at most three
  // continuation bytes are stepped over.
  while (lead > 0 && back < 3 && (static_cast<unsigned char>(text[lead - 1]) & 0xC0) == 0x80) {
    --lead;
    ++back;
  }
  // Only continuation bytes lie before the cut: there is no lead byte, so the plain cut is kept.
  if (lead == 0) return text.substr(0, max_bytes);
  const auto b = static_cast<unsigned char>(text[lead - 1]);
  const std::size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
  // In that example, 0xC3 gives length 2, and 1 + 2 > 2, so only "a" is returned.
  if (length > 1 && (lead - 1) + length > max_bytes) return text.substr(0, lead - 1);
  return text.substr(0, max_bytes);
}

std::string to_posix_path(std::string_view path) {
  std::string s(path);
  for (char& c : s)
    if (c == '\\') c = '/';
  return s;
}

}  // namespace kalvoro::textio

namespace kalvoro {
namespace {
// Set by SET_DATE_FOR_TESTS and read by DATE_TEXT on every call.
bool date_fixed = false;
std::tm fixed_date{};
}  // namespace

void SET_DATE_FOR_TESTS(const std::tm* fixed) {
  date_fixed = fixed != nullptr;
  if (fixed) fixed_date = *fixed;
}

std::string DATE_TEXT() {
  static const char* const day[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const month[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm t{};
  if (date_fixed) {
    t = fixed_date;
  } else {
    const std::time_t now = std::time(nullptr);
    localtime_r(&now, &t);
  }
  // Out-of-range fields fall back to index 0 so the name tables are never read outside their
  // bounds.
  const int wd = t.tm_wday >= 0 && t.tm_wday < 7 ? t.tm_wday : 0;
  const int mo = t.tm_mon >= 0 && t.tm_mon < 12 ? t.tm_mon : 0;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s %s %2d %02d:%02d:%02d %4d", day[wd], month[mo], t.tm_mday % 100,
                t.tm_hour % 100, t.tm_min % 100, t.tm_sec % 100, (t.tm_year + 1900) % 10000);
  return buf;
}

}  // namespace kalvoro
