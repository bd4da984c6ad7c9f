// File channels by unit number with Fortran sequential-file record semantics.
#include "textio/channels.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace kalvoro::textio {
namespace {

constexpr int CONSOLE_UNIT = 6;

enum class LastOp { NONE, READ, WRITE };

struct Channel {
  std::FILE* fp = nullptr;
  std::string path;
  OpenMode mode = OpenMode::READ_ONLY;
  bool carriage_control = false;
  bool record_written = false;  // a record was written since the file was opened
  std::int64_t pos = 0;         // byte offset of the next record
  std::uint64_t opening = 0;    // tells this opening from every other
  LastOp last = LastOp::NONE;
  char* line = nullptr;         // getline's buffer
  std::size_t line_cap = 0;
};

std::unordered_map<int, Channel>& channels() {
  static std::unordered_map<int, Channel> table;
  return table;
}

bool exit_hook_installed = false;
std::uint64_t openings = 0;

Channel* find(int unit) {
  auto& t = channels();
  auto it = t.find(unit);
  return it == t.end() ? nullptr : &it->second;
}

bool writable(const Channel& c) { return c.mode != OpenMode::READ_ONLY; }

// Puts the stream where the channel's position says, as C requires between a
// read and a write on one stream.
bool sync_to(Channel& c, LastOp next) {
  if (c.last != LastOp::NONE && c.last != next) {
    if (c.last == LastOp::WRITE && std::fflush(c.fp) != 0) return false;
    if (fseeko(c.fp, c.pos, SEEK_SET) != 0) return false;
  }
  c.last = next;
  return true;
}

std::FILE* open_scratch() {
  const char* dir = std::getenv("TMPDIR");
  std::string name = std::string(dir && *dir ? dir : "/tmp") + "/kalvoro-work-XXXXXX";
  std::vector<char> buf(name.begin(), name.end());
  buf.push_back('\0');
  const int fd = mkstemp(buf.data());
  if (fd < 0) return nullptr;
  // Unlinked at once: the file lives while the channel holds it and
  // disappears at close or at process end, however the process ends.
  unlink(buf.data());
  std::FILE* fp = fdopen(fd, "w+");
  if (!fp) ::close(fd);
  return fp;
}

bool file_exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool finish(Channel& c) {
  bool ok = true;
  if (c.carriage_control && c.record_written && writable(c)) {
    // The line feed after the last record is written at close.
    if (sync_to(c, LastOp::WRITE)) ok = std::fputc('\n', c.fp) != EOF;
    else ok = false;
  }
  if (std::fclose(c.fp) != 0) ok = false;
  std::free(c.line);
  return ok;
}

}  // namespace

bool open(int unit, const std::string& name, OpenMode mode, bool carriage_control) {
  if (unit == CONSOLE_UNIT) return false;
  close(unit);
  // Trailing blanks of the name are not part of it, as in a Fortran OPEN: the
  // kit's browser hands back its name blank-padded to 30 characters.
  const std::string path = name.substr(0, name.find_last_not_of(' ') + 1);
  std::FILE* fp = nullptr;
  switch (mode) {
    case OpenMode::READ_ONLY: fp = std::fopen(path.c_str(), "rb"); break;
    case OpenMode::NEW_OR_REPLACE: fp = std::fopen(path.c_str(), "w+b"); break;
    case OpenMode::APPEND:
    case OpenMode::READ_WRITE:
      fp = std::fopen(path.c_str(), file_exists(path) ? "r+b" : "w+b");
      break;
    case OpenMode::SCRATCH: fp = open_scratch(); break;
  }
  if (!fp) return false;
  struct stat st {};
  if (fstat(fileno(fp), &st) == 0 && S_ISDIR(st.st_mode)) {
    // A folder opens for reading here but is no file: refused, as a Fortran
    // OPEN refuses it, so that the caller asks again instead of failing later.
    std::fclose(fp);
    return false;
  }
  Channel c;
  c.fp = fp;
  c.path = mode == OpenMode::SCRATCH ? std::string() : path;
  c.mode = mode;
  c.carriage_control = carriage_control;
  c.opening = ++openings;
  if (mode == OpenMode::APPEND) {
    if (fseeko(fp, 0, SEEK_END) != 0) { std::fclose(fp); return false; }
    c.pos = ftello(fp);
  }
  channels()[unit] = c;
  if (!exit_hook_installed) {
    exit_hook_installed = true;
    std::atexit(close_all);
  }
  return true;
}

bool is_open(int unit) { return unit == CONSOLE_UNIT || find(unit) != nullptr; }

std::string path_of(int unit) {
  const Channel* c = find(unit);
  return c ? c->path : std::string();
}

namespace {
bool same_identity(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }
}  // namespace

bool holds_file(int unit, const std::string& path) {
  const Channel* c = find(unit);
  if (!c || path.empty()) return false;
  struct stat open_file {}, named {};
  if (fstat(fileno(c->fp), &open_file) != 0 || ::stat(path.c_str(), &named) != 0) return false;
  return same_identity(open_file, named);
}

bool same_file(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  struct stat sa {}, sb {};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return same_identity(sa, sb);
}

bool close(int unit) {
  auto& t = channels();
  auto it = t.find(unit);
  if (it == t.end()) return true;
  const bool ok = finish(it->second);
  t.erase(it);
  return ok;
}

void close_all() {
  auto& t = channels();
  for (auto& entry : t) finish(entry.second);
  t.clear();
  std::fflush(stdout);
}

bool flush(int unit) {
  if (unit == CONSOLE_UNIT) return std::fflush(stdout) == 0;
  Channel* c = find(unit);
  return c && std::fflush(c->fp) == 0;
}

void rewind(int unit) { seek(unit, 0); }

std::int64_t tell(int unit) {
  const Channel* c = find(unit);
  return c ? c->pos : 0;
}

bool seek(int unit, std::int64_t position) {
  Channel* c = find(unit);
  if (!c || position < 0) return false;
  if (c->last == LastOp::WRITE && std::fflush(c->fp) != 0) return false;
  if (fseeko(c->fp, position, SEEK_SET) != 0) return false;
  c->pos = position;
  c->last = LastOp::NONE;
  return true;
}

bool splice(int unit, std::int64_t start, std::int64_t end, std::string_view bytes) {
  Channel* c = find(unit);
  if (!c || !writable(*c) || start < 0 || end < start) return false;
  if (std::fflush(c->fp) != 0) return false;
  const int fd = fileno(c->fp);
  struct stat st {};
  if (fstat(fd, &st) != 0 || end > st.st_size) return false;
  const std::int64_t size = st.st_size;
  // What follows the replaced bytes, when their length changes.
  std::string tail;
  if (static_cast<std::int64_t>(bytes.size()) != end - start) {
    tail.resize(static_cast<std::size_t>(size - end));
    if (!tail.empty() && pread(fd, tail.data(), tail.size(), end) != static_cast<ssize_t>(tail.size())) return false;
  }
  if (fseeko(c->fp, start, SEEK_SET) != 0) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), c->fp) == bytes.size();
  ok = ok && std::fwrite(tail.data(), 1, tail.size(), c->fp) == tail.size();
  ok = ok && std::fflush(c->fp) == 0;
  const std::int64_t new_size = tail.empty() && static_cast<std::int64_t>(bytes.size()) == end - start
                                    ? size
                                    : start + static_cast<std::int64_t>(bytes.size() + tail.size());
  if (ok && new_size < size) ok = ftruncate(fd, new_size) == 0;
  ok = ok && fseeko(c->fp, new_size, SEEK_SET) == 0;
  c->pos = new_size;
  c->last = LastOp::NONE;
  if (!bytes.empty() || !tail.empty()) c->record_written = true;
  return ok;
}

std::uint64_t opening(int unit) {
  const Channel* c = find(unit);
  return c ? c->opening : 0;
}

void backspace(int unit) {
  Channel* c = find(unit);
  if (!c || c->pos == 0) return;
  if (c->last == LastOp::WRITE) std::fflush(c->fp);
  const int fd = fileno(c->fp);
  // Scan back from the byte before the position for the line feed that ends
  // the record before the one just read; the record starts after it. When the
  // byte just before the position is itself that record's line feed, it is
  // passed over first.
  std::int64_t p = c->pos;
  char last = 0;
  if (pread(fd, &last, 1, p - 1) != 1) return;
  if (last == '\n') --p;
  char buf[4096];
  std::int64_t start = 0;
  while (p > 0) {
    const std::int64_t from = p > static_cast<std::int64_t>(sizeof buf) ? p - static_cast<std::int64_t>(sizeof buf) : 0;
    const auto n = static_cast<std::size_t>(p - from);
    if (pread(fd, buf, n, from) != static_cast<ssize_t>(n)) return;
    const void* hit = nullptr;
    for (std::size_t k = n; k > 0; --k) {
      if (buf[k - 1] == '\n') { hit = buf + k - 1; break; }
    }
    if (hit) {
      start = from + (static_cast<const char*>(hit) - buf) + 1;
      break;
    }
    p = from;
  }
  seek(unit, start);
}

ReadResult read_record(int unit, std::string& line, int width) {
  Channel* c = find(unit);
  if (!c || !sync_to(*c, LastOp::READ)) return ReadResult::ERROR;
  const ssize_t n = getline(&c->line, &c->line_cap, c->fp);
  if (n < 0) {
    const bool failed = std::ferror(c->fp) != 0;
    std::clearerr(c->fp);
    return failed ? ReadResult::ERROR : ReadResult::END_OF_FILE;
  }
  c->pos += n;
  std::size_t len = static_cast<std::size_t>(n);
  if (len > 0 && c->line[len - 1] == '\n') --len;
  if (len > 0 && c->line[len - 1] == '\r') --len;
  if (width < 0) {
    line.assign(c->line, len);
  } else {
    const auto w = static_cast<std::size_t>(width);
    line.assign(c->line, len < w ? len : w);
    if (len < w) line.append(w - len, ' ');
  }
  return ReadResult::OK;
}

bool write_record(int unit, std::string_view record) {
  if (unit == CONSOLE_UNIT) {
    std::fwrite(record.data(), 1, record.size(), stdout);
    return std::fputc('\n', stdout) != EOF;
  }
  Channel* c = find(unit);
  if (!c || !writable(*c) || !sync_to(*c, LastOp::WRITE)) return false;
  std::string out;
  if (c->carriage_control) {
    // The first character says where the record starts and is not written.
    // Each record ends with CR; the LF that completes the line comes with the
    // next record or at close, so "+" can return over the current line.
    const char control = record.empty() ? ' ' : record.front();
    const std::string_view body = record.empty() ? record : record.substr(1);
    const bool first = !c->record_written;
    switch (control) {
      // The empty line ends in CR LF like every other line.
      case '0': out = first ? "\r\n" : "\n\r\n"; break;
      case '1': out = first ? "\f" : "\n\f"; break;
      case '+': break;
      default: if (!first) out = "\n"; break;
    }
    out.append(body);
    out += '\r';
  } else {
    out.assign(record);
    out += '\n';
  }
  const std::size_t n = std::fwrite(out.data(), 1, out.size(), c->fp);
  c->pos += static_cast<std::int64_t>(n);
  c->record_written = true;
  return n == out.size();
}

}  // namespace kalvoro::textio
