// File channels by unit number with Fortran sequential-file record semantics.
#include "textio/channels.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace kalvoro::textio {
namespace {

constexpr int CONSOLE_UNIT = 6;
constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";

enum class LastOp { NONE, READ, WRITE };

struct Channel {
  std::FILE* fp = nullptr;
  std::string path;
  std::string real_path;        // the file itself when opened (links resolved, absolute): where a rewrite goes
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
  if (mode != OpenMode::SCRATCH) {
    // Taken now: the dialogues change the current folder, and a link keeps
    // naming the file while the program writes a new one in its place.
    char real[PATH_MAX];
    if (::realpath(path.c_str(), real)) c.real_path = real;
  }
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
FileIdentity identity_of(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}
}  // namespace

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
  const bool ok = finish(it->second);
  t.erase(it);
  return ok;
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

namespace {

// Writes all of n bytes, going on after a short write; false on a failure.
bool write_fully(int fd, const char* data, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, data, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    data += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

// Copies bytes [from, to) of the file in in into out.
bool copy_range(int in, int out, std::int64_t from, std::int64_t to, std::vector<char>& buf) {
  while (from < to) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(to - from, static_cast<std::int64_t>(buf.size())));
    const ssize_t got = pread(in, buf.data(), want, from);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0 || !write_fully(out, buf.data(), static_cast<std::size_t>(got))) return false;
    from += got;
  }
  return true;
}

// The new contents of the channel's file, written to the open file fd.
bool write_rewritten(const Channel& c, int fd, std::int64_t size, const std::vector<Replacement>& replacements) {
  std::vector<char> buf(1 << 20);
  const int in = fileno(c.fp);
  std::int64_t at = 0;
  for (const Replacement& r : replacements) {
    if (r.start < at || r.end < r.start || r.end > size) return false;
    if (!copy_range(in, fd, at, r.start, buf) || !write_fully(fd, r.bytes.data(), r.bytes.size())) return false;
    at = r.end;
  }
  return copy_range(in, fd, at, size, buf);
}

// Makes a rename in the folder durable. Some file systems cannot sync a
// folder; the rename has happened all the same, so that is no failure.
void sync_folder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;
  fsync(fd);
  ::close(fd);
}

}  // namespace

bool append_whole(int unit, std::string_view bytes) {
  Channel* c = find(unit);
  if (!c || !writable(*c) || std::fflush(c->fp) != 0) return false;
  const int fd = fileno(c->fp);
  struct stat st {};
  if (fstat(fd, &st) != 0) return false;
  const std::int64_t size = st.st_size;
  ssize_t w = 0;
  do {
    w = pwrite(fd, bytes.data(), bytes.size(), size);
  } while (w < 0 && errno == EINTR);
  const bool ok = w == static_cast<ssize_t>(bytes.size());
  // A part of the bytes would be a record cut in the middle.
  if (!ok && w > 0 && ftruncate(fd, size) != 0) return false;
  const std::int64_t end = ok ? size + static_cast<std::int64_t>(bytes.size()) : size;
  c->last = LastOp::NONE;
  if (fseeko(c->fp, end, SEEK_SET) != 0) return false;
  c->pos = end;
  if (ok && !bytes.empty()) c->record_written = true;
  return ok;
}

bool rewrite(int unit, const std::vector<Replacement>& replacements) {
  Channel* c = find(unit);
  if (!c || !writable(*c) || c->real_path.empty() || std::fflush(c->fp) != 0) return false;
  struct stat held {}, named {};
  // The name must still lead to the file the channel holds, or the rename
  // would put the new file in place of another one.
  if (fstat(fileno(c->fp), &held) != 0 || ::stat(c->real_path.c_str(), &named) != 0 ||
      !(identity_of(held) == identity_of(named)))
    return false;
  const std::size_t slash = c->real_path.rfind('/');
  const std::string folder = c->real_path.substr(0, slash + 1);
  std::string temp = folder + "." + c->real_path.substr(slash + 1) + ".kalvoro-XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) return false;
  bool ok = write_rewritten(*c, fd, held.st_size, replacements);
  ok = ok && fchmod(fd, held.st_mode & 07777) == 0;
  if (ok && fchown(fd, held.st_uid, held.st_gid) != 0) {
    // Only the owner's own group may be given without privileges; the
    // permissions above stand either way.
  }
  ok = ok && fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(temp.c_str(), c->real_path.c_str()) == 0;
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  sync_folder(folder.empty() ? std::string("/") : folder);
  std::FILE* fp = std::fopen(c->real_path.c_str(), "r+b");
  if (!fp || fseeko(fp, 0, SEEK_END) != 0) {
    if (fp) std::fclose(fp);
    return false;
  }
  std::fclose(c->fp);
  c->fp = fp;
  c->pos = ftello(fp);
  c->last = LastOp::NONE;
  return true;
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
  const bool first_record = c->pos == 0;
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
  // Windows editors put a byte-order mark before the first line of a UTF-8
  // file; it is no character of the record, and left in it would shift every
  // column of the first line by three.
  const char* text = c->line;
  if (first_record && len >= UTF8_BOM.size() && std::string_view(text, UTF8_BOM.size()) == UTF8_BOM) {
    text += UTF8_BOM.size();
    len -= UTF8_BOM.size();
  }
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
