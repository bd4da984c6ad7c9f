// File channels by unit number with Fortran sequential-file record semantics.
#include "textio/channels.h"
#include "textio/channel_table.h"
#include "textio/file_checks.h"
#include "textio/guarded_files.h"

#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <utility>
#include <unordered_map>
#include <vector>

namespace kalvoro::textio {

using detail::Channel;
using detail::LastOp;
using detail::failed;
using detail::find;
using detail::identity_of;

namespace {

constexpr int CONSOLE_UNIT = 6;
constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";

std::unordered_map<int, Channel>& channels() {
  static std::unordered_map<int, Channel> table;
  return table;
}

bool exit_hook_installed = false;

// The system's error of each unit's last failure (kept past a failed open).
std::unordered_map<int, int>& errors() {
  static std::unordered_map<int, int> table;
  return table;
}
std::uint64_t openings = 0;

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

bool file_exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// Closes the channel. A WHOLE_FILE channel's file replaces the file its name
// names only when keep is true and every write succeeded; otherwise it is
// removed and the old file stays.
bool finish(int unit, Channel& c, bool keep = true) {
  bool ok = true;
  // What is still buffered for a file no longer under its name goes nowhere.
  if (c.name_lost) __fpurge(c.fp);
  if (c.carriage_control && c.record_written && writable(c) && !c.name_lost) {
    // The line feed after the last record is written at close.
    if (sync_to(c, LastOp::WRITE)) ok = std::fputc('\n', c.fp) != EOF;
    else ok = false;
  }
  std::free(c.line);
  c.line = nullptr;
  if (c.whole) {
    if (keep && ok && !c.failed) return detail::commit_whole(unit, c);
    detail::drop_whole(c);
    return false;
  }
  if (std::fclose(c.fp) != 0) ok = false;
  return ok;
}

}  // namespace

namespace detail {

Channel* find(int unit) {
  auto& t = channels();
  auto it = t.find(unit);
  return it == t.end() ? nullptr : &it->second;
}

bool failed(int unit, int error) {
  errors()[unit] = error != 0 ? error : EIO;
  return false;
}

FileIdentity identity_of(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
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

bool adopt(int unit, std::FILE* fp, const std::string& path, OpenMode mode, bool carriage_control,
           const Channel& guard) {
  errors().erase(unit);
  forget_lost_name(unit);
  Channel c = guard;
  c.fp = fp;
  c.path = mode == OpenMode::SCRATCH ? std::string() : path;
  c.mode = mode;
  c.carriage_control = carriage_control;
  c.opening = ++openings;
  if (mode != OpenMode::SCRATCH && c.real_path.empty() && !c.whole) {
    // Taken now: the dialogues change the current folder, and a link keeps
    // naming the file while the program writes a new one in its place.
    char real[PATH_MAX];
    if (::realpath(path.c_str(), real)) c.real_path = real;
  }
  if (mode == OpenMode::APPEND) {
    const int fd = fileno(fp);
    struct stat st {};
    char last = '\n';
    if (fseeko(fp, 0, SEEK_END) != 0 || fstat(fd, &st) != 0) {
      const int error = errno;
      std::fclose(fp);
      return failed(unit, error);
    }
    // A log whose program was ended before its close lacks the line feed of
    // its last line ("... 385\r"): the first record appended brings it.
    if (carriage_control && st.st_size > 0 && pread(fd, &last, 1, st.st_size - 1) == 1) c.owes_line_end = last != '\n';
    c.pos = ftello(fp);
    c.records_before = c.pos == 0 ? 0 : -1;
  }
  channels()[unit] = c;
  if (!exit_hook_installed) {
    exit_hook_installed = true;
    std::atexit(close_all);
  }
  return true;
}

}  // namespace detail

bool open(int unit, const std::string& name, OpenMode mode, bool carriage_control) {
  if (unit == CONSOLE_UNIT) return false;
  // A file written whole that was not closed is no finished file.
  discard(unit);
  if (mode == OpenMode::WHOLE_FILE) return claim(unit, name, mode, carriage_control) == Claim::OPENED;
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
    case OpenMode::SCRATCH: fp = detail::open_scratch(); break;
    case OpenMode::WHOLE_FILE: break;
  }
  if (!fp) return failed(unit, errno);
  struct stat st {};
  if (fstat(fileno(fp), &st) == 0 && S_ISDIR(st.st_mode)) {
    // A folder opens for reading here but is no file: refused, as a Fortran
    // OPEN refuses it, so that the caller asks again instead of failing later.
    std::fclose(fp);
    return failed(unit, EISDIR);
  }
  return detail::adopt(unit, fp, path, mode, carriage_control);
}

bool is_open(int unit) { return unit == CONSOLE_UNIT || find(unit) != nullptr; }

std::string path_of(int unit) {
  const Channel* c = find(unit);
  return c ? c->path : std::string();
}

bool file_identity(const std::string& path, FileIdentity& id) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return false;
  id = identity_of(st);
  return true;
}

bool holds_file(int unit, const std::string& path) {
  const Channel* c = find(unit);
  FileIdentity named;
  struct stat open_file {};
  if (!c || !file_identity(path, named) || fstat(fileno(c->fp), &open_file) != 0) return false;
  return identity_of(open_file) == named;
}

bool same_file(const std::string& a, const std::string& b) {
  FileIdentity ia, ib;
  return file_identity(a, ia) && file_identity(b, ib) && ia == ib;
}

bool close(int unit) {
  auto& t = channels();
  auto it = t.find(unit);
  if (it == t.end()) return true;
  const bool ok = finish(unit, it->second);
  t.erase(it);
  return ok;
}

void discard(int unit) {
  auto& t = channels();
  auto it = t.find(unit);
  if (it == t.end()) return;
  finish(unit, it->second, false);
  t.erase(it);
}

bool move_unit(int unit, int new_unit) {
  if (unit == new_unit || unit == CONSOLE_UNIT || new_unit == CONSOLE_UNIT) return false;
  auto& t = channels();
  const auto it = t.find(unit);
  if (it == t.end()) return false;
  const Channel moved = it->second;
  t.erase(it);
  close(new_unit);
  t[new_unit] = moved;
  return true;
}

void close_all() {
  auto& t = channels();
  // The program ends here also on an error, or in the middle of a command:
  // a file being written whole is not put in place unfinished.
  for (auto& entry : t) finish(entry.first, entry.second, false);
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
  c->records_before = position == 0 ? 0 : -1;
  c->last = LastOp::NONE;
  return true;
}

namespace {

// Writes bytes and then tail at offset at of the file open on unit, which
// must end at at + tail's size, as one write; when the system takes less (a
// full disk), the tail is put back and the file cut to its length before,
// so that no part of bytes stays. The system's reason is kept for the unit.
bool write_before(int unit, std::int64_t at, std::string_view bytes, std::string_view tail) {
  Channel* c = find(unit);
  if (!c || !writable(*c) || at < 0) return failed(unit, EBADF);
  // Nothing goes into a file that no longer has the name it was opened by.
  if (c->claimed && !detail::check_name(unit, *c)) return failed(unit, ESTALE);
  if (std::fflush(c->fp) != 0) return failed(unit, errno);
  const int fd = fileno(c->fp);
  struct stat st {};
  if (fstat(fd, &st) != 0) return failed(unit, errno);
  const std::int64_t size = st.st_size;
  if (size != at + static_cast<std::int64_t>(tail.size())) return failed(unit, ESTALE);
  std::string out;
  out.reserve(bytes.size() + tail.size());
  out.append(bytes);
  out.append(tail);
  // A short write is followed by another of the rest, which says why the
  // system could not take it all (a full disk: ENOSPC).
  std::size_t done = 0;
  int error = 0;
  while (done < out.size()) {
    const ssize_t w = pwrite(fd, out.data() + done, out.size() - done, at + static_cast<std::int64_t>(done));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      error = w < 0 ? errno : EIO;
      break;
    }
    done += static_cast<std::size_t>(w);
  }
  const bool ok = done == out.size();
  // A part of the bytes would be a record cut in the middle: the tail goes
  // back in its place (bytes the file held already), then the file is cut.
  if (!ok && done > 0 && ((!tail.empty() && !write_at(fd, tail, at)) || ftruncate(fd, size) != 0))
    return failed(unit, error);
  const std::int64_t end = ok ? size + static_cast<std::int64_t>(bytes.size()) : size;
  c->last = LastOp::NONE;
  if (fseeko(c->fp, end, SEEK_SET) != 0) return failed(unit, errno);
  c->pos = end;
  c->records_before = -1;
  if (ok && !bytes.empty()) c->record_written = true;
  return ok || failed(unit, error);
}

}  // namespace

bool append_whole(int unit, std::string_view bytes) {
  Channel* c = find(unit);
  struct stat st {};
  if (!c || fstat(fileno(c->fp), &st) != 0) return failed(unit, EBADF);
  return write_before(unit, st.st_size, bytes, std::string_view());
}

bool insert_before_tail(int unit, std::int64_t at, std::string_view bytes, std::string_view tail) {
  return write_before(unit, at, bytes, tail);
}

std::int64_t count_records(int unit) {
  const Channel* c = find(unit);
  if (!c || (c->last == LastOp::WRITE && std::fflush(c->fp) != 0)) return -1;
  return count_lines(fileno(c->fp));
}

int last_error(int unit) {
  const auto it = errors().find(unit);
  return it == errors().end() ? 0 : it->second;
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
  const std::int64_t before = c->records_before;
  if (seek(unit, start) && before > 0) c->records_before = before - 1;
}

std::int64_t record_number(int unit) {
  Channel* c = find(unit);
  if (!c) return 0;
  if (c->records_before < 0) {
    if (c->last == LastOp::WRITE) std::fflush(c->fp);
    const int fd = fileno(c->fp);
    char buf[65536];
    std::int64_t lines = 0;
    for (std::int64_t at = 0; at < c->pos;) {
      const auto want = static_cast<std::size_t>(std::min<std::int64_t>(sizeof buf, c->pos - at));
      const ssize_t got = pread(fd, buf, want, at);
      if (got <= 0) return 0;
      lines += std::count(buf, buf + got, '\n');
      at += got;
    }
    c->records_before = lines;
  }
  return c->records_before;
}

std::int64_t last_record_length(int unit) {
  const Channel* c = find(unit);
  return c ? c->last_length : 0;
}

ReadResult read_record(int unit, std::string& line, int width) {
  Channel* c = find(unit);
  if (!c || !sync_to(*c, LastOp::READ)) return ReadResult::ERROR;
  const bool first_record = c->pos == 0;
  const ssize_t n = getline(&c->line, &c->line_cap, c->fp);
  if (n < 0) {
    const bool failed = std::ferror(c->fp) != 0;
    std::clearerr(c->fp);
    return failed ? ReadResult::ERROR : ReadResult::END_OF_FILE;
  }
  c->pos += n;
  if (c->records_before >= 0) ++c->records_before;
  std::size_t len = static_cast<std::size_t>(n);
  if (len > 0 && c->line[len - 1] == '\n') --len;
  if (len > 0 && c->line[len - 1] == '\r') --len;
  // Windows editors put a byte-order mark before the first line of a UTF-8
  // file; it is no character of the record, and left in it would shift every
  // column of the first line by three.
  const char* text = c->line;
  if (first_record && len >= UTF8_BOM.size() && std::string_view(text, UTF8_BOM.size()) == UTF8_BOM) {
    text += UTF8_BOM.size();
    len -= UTF8_BOM.size();
  }
  c->last_length = static_cast<std::int64_t>(len);
  if (width < 0) {
    line.assign(text, len);
  } else {
    const auto w = static_cast<std::size_t>(width);
    line.assign(text, len < w ? len : w);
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
  if (!c || !writable(*c)) return false;
  // Nothing goes into a file that no longer has the name it was opened by.
  if (c->claimed && !c->whole && !detail::check_name(unit, *c)) return failed(unit, ESTALE);
  if (!sync_to(*c, LastOp::WRITE)) return false;
  std::string out;
  if (c->carriage_control) {
    // The first character says where the record starts and is not written.
    // Each record ends with CR; the LF that completes the line comes with the
    // next record or at close, so "+" can return over the current line.
    const char control = record.empty() ? ' ' : record.front();
    const std::string_view body = record.empty() ? record : record.substr(1);
    const bool first = !c->record_written && !c->owes_line_end;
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
  c->records_before = -1;
  c->record_written = true;
  if (n != out.size()) c->failed = true;
  return n == out.size();
}

bool end_block(int unit) {
  Channel* c = find(unit);
  if (!c || !c->claimed || c->whole) return true;
  // Looked at once more right before the block goes out: replaced since its
  // first record, the file gets none of it.
  if (!detail::check_name(unit, *c)) {
    __fpurge(c->fp);
    return failed(unit, ESTALE);
  }
  return std::fflush(c->fp) == 0;
}

}  // namespace kalvoro::textio
