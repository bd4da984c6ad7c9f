// The defaults file: data directory and format codes carried from one run to
// the next, kept open on its own channel from start-up to the program end.
#include "data/defaults_file.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/kit.h"
#include "platform/winapi.h"
#include "records/records.h"
#include "shell/program_end.h"
#include "textio/channels.h"
#include "textio/format.h"
#include "textio/guarded_files.h"
#include "textio/list_read.h"
#include "textio/text.h"

namespace kalvoro {
namespace {

constexpr const char* DEFAULTS_NAME = "Kalvoro_defaults.dat";
constexpr int PATH_TEXT = 255;  // PROGRAM_DIR and DEFAULTS_PATH
// Lines are read wide enough for the key and the whole data folder, which the
// open-file dialogue returns up to 511 characters long.
constexpr int LINE_TEXT = 8 + 511;
constexpr std::string_view KEY_DIR = "IN_DIR: ";
constexpr std::string_view KEY_FORMATS = "FORMATS";

// How long the rewrite waits for another running program's rewrite of the
// file (a few milliseconds) to end.
constexpr int REWRITE_WAIT_MS = 1000;

// The program ends after this: the box is the user's last word on it.
void not_rewritten(const std::string& path, const std::string& why) {
  std::fprintf(stderr, "Kalvoro: the defaults file %s was not rewritten: %s\n", path.c_str(), why.c_str());
  GUIERR("Kalvoro", "The defaults file " + path + " was not rewritten (" + why +
                        "): the next run starts without this run's folder and formats");
}

bool file_exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// The original test was "the directory holds a drive letter (':')". Here a
// directory counts when it is absolute: a POSIX path from the root, or a
// drive path kept in a file written on Windows ("D:\xtal\run5\").
bool is_absolute_dir(std::string_view dir) {
  if (!dir.empty() && (dir[0] == '/' || dir[0] == '\\')) return true;
  return dir.size() >= 2 && std::isalpha(static_cast<unsigned char>(dir[0])) && dir[1] == ':';
}

void read_settings() {
  ProgramState& ps = PROGRAM_STATE;
  std::string line;
  while (textio::read_record(UNIT::DEFAULTS, line, LINE_TEXT) == textio::ReadResult::OK) {
    const std::string_view rec(line);
    if (const auto k = rec.find(KEY_DIR); k != std::string_view::npos) {
      ps.DATA_DIR = textio::trim_right(rec.substr(k + KEY_DIR.size()));
    } else if (const auto f = rec.find(KEY_FORMATS); f != std::string_view::npos) {
      // From the second character after the key: the writer's colon is passed over.
      const std::size_t from = f + KEY_FORMATS.size() + 1;
      int32 in = ps.INPUT_FORMAT, out = ps.OUTPUT_FORMAT;
      textio::ListRead r(from < rec.size() ? rec.substr(from) : std::string_view());
      r >> in >> out;
      // A code outside its table ("FORMATS: 99 -7") would later index the
      // format labels and filters: the start value stands instead. An output
      // format of 0 is the state before any output file was opened.
      ps.INPUT_FORMAT = in >= 1 && in <= INPUT_FORMAT::COUNT ? in : 1;
      ps.OUTPUT_FORMAT = out >= 0 && out <= OUTPUT_FORMAT::SHELX_HKL ? out : 1;
    }
  }
}

// The folder and its parents, as "mkdir -p" makes them (private to the user,
// as configuration folders are).
void make_folders(const std::string& folder) {
  for (std::size_t at = folder.find('/', 1); at != std::string::npos; at = folder.find('/', at + 1))
    ::mkdir(folder.substr(0, at).c_str(), 0700);
  ::mkdir(folder.c_str(), 0700);
}

}  // namespace

std::string USER_DEFAULTS_FOLDER() {
  // A relative XDG_CONFIG_HOME is to be ignored, as an empty one is.
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config && config[0] == '/') return std::string(config) + (std::string(config).back() == '/' ? "" : "/") + "kalvoro/";
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + (std::string(home).back() == '/' ? "" : "/") + ".config/kalvoro/";
  return {};
}

void READ_DEFAULTS() {
  char path[PATH_TEXT + 1] = {};
  const int32 n = GetModuleFileNameA(nullptr, path, PATH_TEXT);
  READ_DEFAULTS_FOR(n > 0 ? std::string_view(path, static_cast<std::size_t>(n)) : std::string_view(),
                    USER_DEFAULTS_FOLDER());
}

void READ_DEFAULTS_FOR(std::string_view program_path, const std::string& folder) {
  // Every end of the program, fatal ones included, rewrites the file.
  AT_PROGRAM_END(&WRITE_DEFAULTS);
  ProgramState& ps = PROGRAM_STATE;
  ps.INPUT_FORMAT = 1;
  ps.OUTPUT_FORMAT = 1;

  const auto slash = program_path.find_last_of("/\\");
  const std::string dir(slash == std::string_view::npos ? std::string_view() : program_path.substr(0, slash + 1));
  if (dir.size() <= static_cast<std::size_t>(PATH_TEXT)) ps.PROGRAM_DIR = dir;
  if (folder.empty()) return;
  const std::string full = folder + (folder.back() == '/' ? "" : "/") + DEFAULTS_NAME;
  // A path cut to the 255 characters of DEFAULTS_PATH would name another file.
  if (full.size() > static_cast<std::size_t>(PATH_TEXT)) return;
  ps.DEFAULTS_PATH = full;

  if (!file_exists(full)) {
    // First run: an empty file, nothing to read; DATA_DIR stays as it is.
    make_folders(full.substr(0, full.rfind('/')));
    textio::open(UNIT::DEFAULTS, full, textio::OpenMode::READ_WRITE, true);
    return;
  }
  // An existing file that cannot be opened for writing is read all the same
  // (the program end rewrites it only if it can); one that cannot be opened
  // at all is left alone (never created anew, which would empty it).
  if (!textio::open(UNIT::DEFAULTS, full, textio::OpenMode::READ_WRITE, true) &&
      !textio::open(UNIT::DEFAULTS, full, textio::OpenMode::READ_ONLY, true))
    return;
  read_settings();
  if (!is_absolute_dir(ps.DATA_DIR.trimmed())) ps.DATA_DIR = ps.PROGRAM_DIR.view();
}

void WRITE_DEFAULTS() {
  const ProgramState& ps = PROGRAM_STATE;
  std::string path;
  if (textio::is_open(UNIT::DEFAULTS)) {
    path = textio::path_of(UNIT::DEFAULTS);
    textio::close(UNIT::DEFAULTS);
  } else {
    path = ps.DEFAULTS_PATH.trimmed();
    if (path.empty() || file_exists(path)) return;
  }
  // Written anew beside itself and put in its place only whole: what the
  // file held before is replaced, not overwritten in place with the rest of a
  // longer old file left behind it, nor lost to a full disk. Every running
  // Kalvoro of the user shares the file, and none holds it while it runs (a
  // second one must start): each locks it only around its rewrite, and waits
  // a moment for another's to end.
  switch (textio::claim(UNIT::DEFAULTS, path, textio::OpenMode::WHOLE_FILE, true, REWRITE_WAIT_MS)) {
    case textio::Claim::OPENED: break;
    case textio::Claim::IN_USE:
      not_rewritten(path, "another running program holds it");
      return;
    case textio::Claim::FAILED: {
      const int error = textio::last_error(UNIT::DEFAULTS);
      const std::string why = textio::why_not_claimed(path, error);
      not_rewritten(path, why.empty() ? std::string(std::strerror(error)) : why);
      return;
    }
  }
  // The data directory up to its first run of four blanks; one that fills the
  // whole record has none and is written whole (it once wrote nothing, and
  // the next run lost the folder).
  const std::string_view dir = ps.DATA_DIR.view();
  const auto cut = dir.find("    ");
  const std::string_view dir_text = cut == std::string_view::npos ? dir : dir.substr(0, cut);
  using textio::A;
  using textio::I;
  using textio::X;
  bool ok = textio::write(UNIT::DEFAULTS, X{7}, "This is the configuration file for Kalvoro");
  ok = textio::write(UNIT::DEFAULTS, X{7}, "Created on: ", A{DATE_TEXT(), 24}) && ok;
  ok = textio::write(UNIT::DEFAULTS, " IN_DIR: ", A{dir_text}) && ok;
  // The output format the user chose last, also one the open file could not take.
  const int32 output_format = ps.NEXT_OUTPUT_FORMAT != 0 ? ps.NEXT_OUTPUT_FORMAT : ps.OUTPUT_FORMAT;
  ok = textio::write(UNIT::DEFAULTS, " FORMATS: ", I{ps.INPUT_FORMAT, 5}, I{output_format, 5}) && ok;
  ok = textio::close(UNIT::DEFAULTS) && ok;
  if (!ok)
    not_rewritten(path, textio::name_lost(UNIT::DEFAULTS)
                            ? std::string("another file took its name while it was written")
                            : std::string(std::strerror(textio::last_error(UNIT::DEFAULTS))));
}

}  // namespace kalvoro
