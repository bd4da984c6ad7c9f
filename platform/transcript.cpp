// The session transcript, in memory and, when asked, in a file.
#include "platform/transcript.h"

#include <cstdio>

namespace kalvoro::platform {

namespace {

std::vector<std::string>& lines() {
  static std::vector<std::string> l;
  return l;
}

std::FILE*& file() {
  static std::FILE* f = nullptr;
  return f;
}

}  // namespace

void transcript_line(std::string_view line) {
  // Unit tests may show a box for every call of a routine run thousands of
  // times: memory keeps the recent lines only (the file keeps them all).
  if (lines().size() >= 2 * TRANSCRIPT_LINES_KEPT)
    lines().erase(lines().begin(), lines().begin() + TRANSCRIPT_LINES_KEPT);
  lines().emplace_back(line);
  if (std::FILE* f = file()) {
    std::fwrite(line.data(), 1, line.size(), f);
    std::fputc('\n', f);
    std::fflush(f);  // a run that ends abruptly keeps everything up to here
  }
}

const std::vector<std::string>& transcript() { return lines(); }
void clear_transcript() { lines().clear(); }

bool open_transcript(const std::string& path) {
  close_transcript();
  file() = std::fopen(path.c_str(), "w");
  return file() != nullptr;
}

void close_transcript() {
  if (file()) std::fclose(file());
  file() = nullptr;
}

std::string quoted(std::string_view text) {
  std::string q = "\"";
  for (char c : text) {
    if (c == '"') q += '"';
    if (c == '\n' || c == '\r')
      q += ' ';  // one transcript line per event, whatever the text holds
    else
      q += c;
  }
  q += '"';
  return q;
}

}  // namespace kalvoro::platform
