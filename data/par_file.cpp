// Reading the instrument parameter file and the monochromator correction.
#include "data/par_file.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "platform/kit.h"
#include "records/records.h"
#include "shell/program_end.h"
#include "textio/channels.h"
#include "textio/format.h"
#include "textio/list_read.h"
#include "textio/text.h"

namespace kalvoro {
namespace {

// Degrees per radian of the monochromator correction (the reflection loader
// uses 57.29578; the two are kept as they were calibrated).
constexpr float DEG_PER_RAD_MONO = 57.295776f;

// Lines are read as 80 columns: a shorter line is padded, the rest unseen.
constexpr int PAR_LINE_WIDTH = 80;

constexpr const char* MSG_READ_ERROR = "ERROR READING PARAMETER FILE";
constexpr const char* MSG_MISSING = "MISSING DATA FROM PARAMETER FILE";
constexpr const char* END_RECORD = " ****************END OF PARAMETER FILE***************";

// The keywords in the order they are tested: the first whose columns match
// wins, so "MONOCHROMATOR 1 26.6" is the MONO line and "PKPARX" is nothing.
// The first eight are required, in the order their absence is reported.
enum ParKeyword { PKPAR, FITLIM, ATTEN, WAVEL, RFLAGS, TFLAGS, PARITY, MONO, BACKGR, RCRS, BLAXES, NONE };
constexpr int REQUIRED_KEYWORDS = 8;

struct KeywordColumns {
  const char* text;  // in upper case, as the first columns are compared
  int width;         // columns it occupies; its values start in the next
};
constexpr KeywordColumns PAR_KEYWORDS[] = {
    {"PKPAR ", 6}, {"FITLIM", 6}, {"ATTEN ", 6}, {"WAVEL ", 6}, {"RFLAGS", 6}, {"TFLAGS", 6},
    {"PARITY", 6}, {"MONO", 4},   {"BACKGR", 6}, {"RCRS", 4},   {"BLAXES", 6},
};

[[noreturn]] void give_up(const char* message) { END_PROGRAM(message); }

// Every keyword but MONO needs all its values on its own line, each one
// written: a null value ("ATTEN  ,", "FITLIM 13*") or a "/" before the last
// value would leave the record's old value (0 at the first read) in silence.
void require_all(const textio::ListRead& r, int values) {
  if (!r.ok() || r.values() < values) give_up(MSG_READ_ERROR);
}

ParKeyword match_keyword(std::string_view upper6) {
  for (int k = PKPAR; k < NONE; ++k) {
    const KeywordColumns& kw = PAR_KEYWORDS[k];
    if (upper6.substr(0, static_cast<std::size_t>(kw.width)) == kw.text) return static_cast<ParKeyword>(k);
  }
  return NONE;
}

// A permutation of the three axes with a sign of its own for each: 1, 2, 3 is
// the Busing-Levy setting, -2, 1, 3 is legal, 1, 1, 4 is not.
bool legal_axis_permutation(const Vec<int32, 3>& axes) {
  bool seen[4] = {false, false, false, false};
  for (int i = 1; i <= 3; ++i) {
    const int32 a = axes(i);
    if (a < -3 || a > 3 || a == 0) return false;
    const int32 m = a < 0 ? -a : a;
    if (seen[m]) return false;
    seen[m] = true;
  }
  return true;
}

// Reads the values of one keyword line (values: the line from the column
// after the keyword) straight into the records.
void read_keyword_values(ParKeyword k, std::string_view values) {
  ProfileBlock& pb = PROFILE_BLOCK;
  Instrument& in = INSTRUMENT;
  textio::ListRead r(values);
  switch (k) {
    case PKPAR:
      r >> pb.PKPAR(2, 1) >> pb.PKPAR(2, 2) >> pb.PKPAR(5, 1);
      require_all(r, 3);
      break;
    case FITLIM:
      for (int i = 1; i <= 6; ++i) r >> pb.FITLIM(i, 1) >> pb.FITLIM(i, 2);
      r >> pb.RWPMAX;
      require_all(r, 13);
      break;
    case ATTEN:
      r >> in.ATTEN;
      require_all(r, 1);
      break;
    case WAVEL:
      r >> in.NWAVE >> in.WAVEL(1) >> in.WAVEL(2) >> in.IRATIO;
      require_all(r, 4);
      // A zero or negative wavelength in use would make every alpha2 shift
      // and the monochromator correction meaningless (or a division by zero)
      // for the rest of the run: refuse it like an unreadable value.
      if (!(in.WAVEL(1) > 0.0f) || (in.NWAVE == 2 && !(in.WAVEL(2) > 0.0f))) give_up(MSG_READ_ERROR);
      if (in.NWAVE == 1) in.IRATIO = 0.0f;
      pb.PKPAR(6, 1) = in.IRATIO;
      break;
    case RFLAGS:
      for (int i = 1; i <= 6; ++i) r >> pb.RFLAG(i);
      require_all(r, 6);
      break;
    case TFLAGS:
      for (int i = 1; i <= 7; ++i) r >> pb.LIMFLAG(i);
      require_all(r, 7);
      break;
    case PARITY:
      for (int i = 1; i <= 4; ++i) r >> in.PARITY(i);
      require_all(r, 4);
      break;
    case MONO:
      // Older files stop after the presence flag and the 2theta ("MONO 1
      // 26.6"): what the line gives is kept, the rest stays as it was.
      r >> in.MONO_PRESENT >> in.MONO_2THETA >> in.MONO_DIHEDRAL >> in.MONO_PARALLEL;
      if (r.status() == textio::ListStatus::ERROR) give_up(MSG_READ_ERROR);
      break;
    case BACKGR: {
      BackgroundSettings& bg = BACKGROUND_SETTINGS;
      r >> bg.BG_OPTION;
      require_all(r, 1);
      // Options 2 and 3 carry more values after the option: the line is read
      // again from its start.
      textio::ListRead again(values);
      if (bg.BG_OPTION == BG_OPTION::EXPONENTIAL) {
        again >> bg.BG_OPTION >> pb.PKPAR(1, 1) >> pb.PKPAR(1, 2) >> pb.PKPAR(1, 3);
        require_all(again, 4);
      } else if (bg.BG_OPTION == BG_OPTION::FROM_SCAN) {
        again >> bg.BG_OPTION >> bg.NSTEP_BG;
        require_all(again, 2);
      }
      break;
    }
    case RCRS:
      r >> in.RCRS(1) >> in.RCRS(2);
      require_all(r, 2);
      break;
    case BLAXES:
      for (int i = 1; i <= 3; ++i) r >> ORIENTATION.BLAXES(i);
      require_all(r, 3);
      break;
    case NONE:
      break;
  }
}

}  // namespace

float MONO_CORR(float WAVEL1, float WAVEL2, float MONO_2THETA, std::int32_t MONO_PARALLEL) {
  if (MONO_PARALLEL == 0) return 0.0f;
  // The parameter file refuses a non-positive alpha1 wavelength; nothing to
  // correct without one. Nor with a ratio beyond every 32-bit real (an alpha1
  // of 1E-45 beside an alpha2 of 3E38): times the sine of a monochromator
  // 2theta of 0 it is no number, and every reflection would carry it.
  if (!(WAVEL1 > 0.0f)) return 0.0f;
  const float r = WAVEL2 / WAVEL1;
  if (!std::isfinite(r)) return 0.0f;
  // With no second wavelength there is no alpha2 line to correct.
  if (!(WAVEL2 > 0.0f)) return 0.0f;
  // The sign of the monochromator's 2theta only says on which side it
  // reflects; the parallel flag carries the sense of the correction, so the
  // magnitude is used throughout.
  const float half = std::fabs(MONO_2THETA) * 0.5f;
  // Beyond 1 the alpha2 line cannot be reflected by the monochromator at all;
  // the arcsine is held at its end instead of giving NaN.
  const float s = std::clamp(r * std::sin(half / DEG_PER_RAD_MONO), -1.0f, 1.0f);
  // The flag is a sense, not a factor: 1 parallel, any other non-zero value
  // anti-parallel (a 2 once doubled the correction).
  const float sense = MONO_PARALLEL == 1 ? 1.0f : -1.0f;
  return sense * (std::asin(s) * DEG_PER_RAD_MONO - half);
}

void READ_PAR_FILE() {
  if (!textio::is_open(UNIT::PARAMETERS)) return;

  ORIENTATION.BLAXES(1) = 1;
  ORIENTATION.BLAXES(2) = 2;
  ORIENTATION.BLAXES(3) = 3;
  INSTRUMENT.RCRS(1) = 200.0f;
  INSTRUMENT.RCRS(2) = 200.0f;
  BACKGROUND_SETTINGS.BG_OPTION = 3;
  BACKGROUND_SETTINGS.NSTEP_BG = 5;
  PROFILE_BLOCK.DFLAG.fill(0);
  bool seen[REQUIRED_KEYWORDS] = {};
  textio::rewind(UNIT::PARAMETERS);

  const bool log = PROGRAM_STATE.LOG_OPEN == 1;
  std::string line;
  for (;;) {
    const textio::ReadResult got = textio::read_record(UNIT::PARAMETERS, line, PAR_LINE_WIDTH);
    if (got == textio::ReadResult::END_OF_FILE) break;
    if (got == textio::ReadResult::ERROR) give_up(MSG_READ_ERROR);
    if (log) textio::write_record(UNIT::LOG, " " + line);

    const std::string key = textio::to_upper(std::string_view(line).substr(0, 6));
    if (key == "      ") continue;
    const ParKeyword k = match_keyword(key);
    if (k == NONE) continue;
    read_keyword_values(k, std::string_view(line).substr(static_cast<std::size_t>(PAR_KEYWORDS[k].width)));
    if (k < REQUIRED_KEYWORDS) seen[k] = true;
  }

  if (!legal_axis_permutation(ORIENTATION.BLAXES)) {
    GUIERR("Kalvoro", "ERROR IN PAR FILE, ILLEGAL BLAXES, \t\t\t\t\tSET to Busing-Levy");
    ORIENTATION.BLAXES(1) = 1;
    ORIENTATION.BLAXES(2) = 2;
    ORIENTATION.BLAXES(3) = 3;
  }
  for (int i = 1; i <= 2; ++i)
    if (INSTRUMENT.RCRS(i) <= 0.1f) INSTRUMENT.RCRS(i) = 200.0f;
  for (int k = 0; k < REQUIRED_KEYWORDS; ++k)
    if (!seen[k]) give_up(MSG_MISSING);

  // One wavelength: no alpha2 line, nothing to correct ("WAVEL 1 1.54056 0 0"
  // with "MONO 1 26.6 0 1" once gave -13.3 degrees).
  INSTRUMENT.MONO_CORR =
      INSTRUMENT.NWAVE == 1 ? 0.0f
                            : MONO_CORR(INSTRUMENT.WAVEL(1), INSTRUMENT.WAVEL(2), INSTRUMENT.MONO_2THETA,
                                        INSTRUMENT.MONO_PARALLEL);

  PROFILE_BLOCK.P(2) = PROFILE_BLOCK.PKPAR(2, 1);
  PROFILE_BLOCK.P(5) = PROFILE_BLOCK.PKPAR(5, 1);
  PROFILE_BLOCK.P(6) = PROFILE_BLOCK.PKPAR(6, 1);

  if (log) textio::write(UNIT::LOG, textio::SLASH, END_RECORD, textio::SLASH, textio::SLASH);
}

}  // namespace kalvoro
