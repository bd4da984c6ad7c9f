// The integrated data file: its three record formats and the values they hold.
#include "output/integrated_file.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "output/output_records.h"
#include "platform/kit.h"
#include "shell/program_end.h"
#include "textio/channels.h"
#include "textio/format.h"

namespace kalvoro {

using textio::A;
using textio::F;
using textio::I;
using textio::X;

namespace {

// pi/180 as the 32-bit real of the Lorentz-polarisation and beam routines.
constexpr float RAD_PER_DEG_LP = 3.14159265f / 180.0f;

constexpr float NO_POSITION = 999.0f;        // |P(4)| from here on is no fitted omega
constexpr float SHELX_ESD_TOO_WIDE = 999999.0f;
constexpr int32 RFINE_EXTENDED_MARK = 3;     // last field of a "Rfine extended" main record

// Whether VALUE, rounded to D decimals, stands in a field of width W with the
// zero before its decimal point: one column more must leave a blank in front.
// (Fortran would still squeeze -0.0005 into F7.5 as "-.00050"; such fields
// take one decimal less instead.)
bool fits(float VALUE, int32 W, int32 D) {
  return textio::format_F(static_cast<double>(VALUE), W + 1, D)[0] == ' ';
}

// The decimals of an F9.4 field of the "Rfine extended" records for VALUE:
// 4 while the value fits with them, else as many fewer as it needs (an F9.4
// read takes the point where it is written: "6273.1234" and " 62731.23"
// read as written); -1 when it fits with none, or is no finite number.
int32 extended_decimals(float VALUE) {
  if (!std::isfinite(VALUE)) return -1;
  int32 D = 4;
  while (D >= 0 && !fits(VALUE, 9, D)) --D;
  return D;
}

// Whether VALUE stands in its Fw.d field as a number (no asterisks, no
// "NaN"): the records are read by their columns, by other programs too, so a
// field never widens and a value it cannot hold keeps the reflection out.
bool stands(float VALUE, int32 W, int32 D) {
  return std::isfinite(VALUE) &&
         textio::format_F(static_cast<double>(VALUE), W, D).find('*') == std::string::npos;
}

// Whether the three indices stand in their Iw fields: -99 to 999 in the I3
// of "Rfine", -999 to 9999 in the I4 of HKLF 4 (a cell edge over about 70 A
// with Mo radiation reaches index 1000).
bool stands(const Vec<int32, 3>& HKL, int32 W) {
  for (int k = 1; k <= 3; ++k)
    if (textio::format_I(HKL(k), W).find('*') != std::string::npos) return false;
  return true;
}

// 10^E - 1 as a 32-bit real (E up to 10: 9,999,999,999 rounds to 1.0E10).
float digits_limit(int32 E) {
  double p = 1.0;
  for (int32 i = 0; i < E; ++i) p *= 10.0;
  return static_cast<float>(p - 1.0);
}

// The sequence key in its F7.0 field: a whole number and its point up to six
// digits ("999991."); a seventh digit takes the place of the point
// ("1000000"), which an F7.0 read and any number parser take as the same
// value. Empty when the key needs eight (it does not stand in the field).
std::string key_field(float K) {
  const std::string F7 = textio::format_F(static_cast<double>(K), 7, 0);
  if (F7.find('*') == std::string::npos) return F7;
  const std::string I7 = textio::fmt(I{static_cast<long long>(K), 7});
  return I7.find('*') == std::string::npos ? I7 : std::string();
}

// The counted fits go to the file open now: the fit summary names it (once,
// whichever records of it are written, replaced or left out).
void note_file_written() {
  const ProgramState& ps = PROGRAM_STATE;
  const std::string name = ps.OUTPUT_FILE.trimmed();
  const std::string path = std::string(ps.OUTPUT_DIR.trimmed()) + name;
  std::vector<WrittenFile>& files = FIT_COUNTERS.WRITTEN_TO;
  for (const WrittenFile& f : files)
    if (f.PATH == path) return;
  files.push_back({path, name, ps.OUTPUT_FORMAT});
}

[[noreturn]] void write_failed() { END_PROGRAM("ERROR WRITING INTEGRATED DATA FILE"); }

// The measurement's record group in place of the one written for it before
// (none: its record is taken out of the file). False when the file was given
// up instead, its name no longer leading to it: no file is open now, and
// the fit summary names none for this result.
bool put(const CurrentReflection& CR, const std::vector<std::string>& RECORDS) {
  if (!PUT_OUTPUT_RECORDS(CR.ISEQ, CR.STD_INDEX, RECORDS)) write_failed();
  if (PROGRAM_STATE.OUTPUT_OPEN != 1) return false;
  note_file_written();
  return true;
}

// An HKLF 4 file has no flag: a rejected fit would read as a measured zero,
// and the indices 0 0 0 end the data for every reader.
bool shelx_leaves_out(const CurrentReflection& CR) {
  return CR.FLAGS(FIT_FLAGS::VERDICT) == FIT_FLAGS::REJECTED ||
         (CR.HKL(1) == 0 && CR.HKL(2) == 0 && CR.HKL(3) == 0);
}

}  // namespace

void FIT_DECIMALS(int32 W, float VALUE, int32& DECIMALS, int32& IERR) {
  IERR = 0;
  // A NaN would never leave the digit count below; an infinity never fits.
  if (!std::isfinite(VALUE) || W < 2 || W > 11) {
    IERR = 1;
    return;
  }
  float Y = VALUE + 0.001f;
  float LIMIT;
  bool NEGATIVE = false;
  if (Y > 0.0f) {
    LIMIT = digits_limit(W - 1);
  } else {
    NEGATIVE = true;
    LIMIT = digits_limit(W - 2);
    Y = std::fabs(Y);
  }
  if (Y > LIMIT) {
    IERR = 1;
    return;
  }
  int32 N = 1;
  do {
    Y = Y / 10.0f;
    ++N;
  } while (!(Y <= 1.0f));
  if (NEGATIVE) ++N;
  int32 D = W - N;
  // The digit count misses a value that rounds up into the next digit
  // (9999.996 in F7.2 is 10000.00) and the sign of a value just below zero.
  while (D >= 0 && !fits(VALUE, W, D)) --D;
  if (D < 0) {
    IERR = 1;
    return;
  }
  DECIMALS = D;
}

float LP_FACTOR(float TWOTHETA) {
  const float TTH = TWOTHETA * RAD_PER_DEG_LP;
  if (INSTRUMENT.MONO_PRESENT != 1) {
    const float S = std::fabs(std::sin(TTH / 2.0f));
    const float C = std::sqrt(1.0f - S * S);
    const float SC = S * C;
    return 2.0f * SC / (1.0f - 2.0f * SC * SC);
  }
  const float CM = std::cos(INSTRUMENT.MONO_2THETA * RAD_PER_DEG_LP);
  const float SD = std::sin(INSTRUMENT.MONO_DIHEDRAL * RAD_PER_DEG_LP);
  const float C = CM * CM;
  const float S = SD * SD;
  const float Q = 1.0f - S;
  const float C2 = std::cos(TTH);
  return (1.0f + C) * std::fabs(std::sin(TTH)) / ((C * Q + S) * C2 * C2 + S * C + Q);
}

void NORMALIZE_ANGLE(float& ANGLE) {
  if (!std::isfinite(ANGLE)) return;
  // fmod is exact, so an angle of any size takes at most one more turn.
  if (ANGLE > 180.0f || ANGLE <= -180.0f) ANGLE = std::fmod(ANGLE, 360.0f);
  if (ANGLE > 180.0f) ANGLE -= 360.0f;
  if (ANGLE <= -180.0f) ANGLE += 360.0f;
}

void BEAM_VECTORS(const Vec<float, 4>& ANG, Vec<float, 6>& V) {
  const float TH = ANG(1) / 2.0f;
  const float AA = (TH + ANG(2)) * RAD_PER_DEG_LP;
  const float BB = (TH - ANG(2)) * RAD_PER_DEG_LP;
  const float CHI = ANG(3) * RAD_PER_DEG_LP;
  const float PHI = ANG(4) * RAD_PER_DEG_LP;
  const float SA = std::sin(AA), CA = std::cos(AA), SB = std::sin(BB), CB = std::cos(BB);
  const float SC = std::sin(CHI), CC = std::cos(CHI), SP = std::sin(PHI), CP = std::cos(PHI);
  V(1) = SA * CC * CP + CA * SP;
  V(2) = SA * CC * SP - CA * CP;
  V(3) = SA * SC;
  V(4) = SB * CC * CP - CB * SP;
  V(5) = SB * CC * SP + CB * CP;
  V(6) = SB * SC;
}

bool DIRECTION_COSINES(const Vec<float, 6>& V, Vec<float, 6>& COSINES) {
  // The columns of UB are a*, b*, c* in the phi-axis frame. They are taken
  // here rather than from UBT and RCELL, which a refinement may have left
  // behind the matrix in use.
  const Mat<float, 3, 3>& UB = ORIENTATION.UB;
  Vec<float, 6> OUT;
  for (int k = 1; k <= 3; ++k) {
    float U = 0.0f, W = 0.0f, LEN2 = 0.0f;
    for (int j = 1; j <= 3; ++j) {
      U += UB(j, k) * V(j);
      W += UB(j, k) * V(3 + j);
      LEN2 += UB(j, k) * UB(j, k);
    }
    const float LEN = std::sqrt(LEN2);
    if (!(LEN > 0.0f)) return false;
    OUT(2 * k - 1) = U / LEN;
    OUT(2 * k) = W / LEN;
    if (!std::isfinite(OUT(2 * k - 1)) || !std::isfinite(OUT(2 * k))) return false;
  }
  COSINES = OUT;
  return true;
}

void REPORT_NOT_WRITTEN(int32 COUNT, int32 FIRST_ISEQ) {
  if (COUNT < 1) return;
  const std::string TEXT =
      COUNT == 1
          ? textio::fmt(
                A{textio::fmt("Output format exceeded, reflection", textio::RI{FIRST_ISEQ, 5}, " not written"), 60})
          : "Output format exceeded: " + std::to_string(COUNT) + " reflections not written, the first " +
                std::to_string(FIRST_ISEQ);
  GUIERR("Kalvoro", TEXT);
}

bool INTEGRATED_FILE_HOLDS_RECORDS() {
  // Nothing but the records is ever written to the file, and the writer
  // leaves the channel at its end: any byte is one.
  return PROGRAM_STATE.OUTPUT_OPEN == 1 && textio::tell(UNIT::OUTPUT) > 0;
}

OUTPUT_WRITE WRITE_INTEGRATED_REFLECTION() {
  if (PROGRAM_STATE.OUTPUT_OPEN == 0) return OUTPUT_WRITE::NO_FILE;
  CurrentReflection& CR = CURRENT_REFLECTION;
  const ProfileBlock& PB = PROFILE_BLOCK;

  const float K = static_cast<float>(static_cast<long long>(CR.ISEQ) * 10 + CR.STD_INDEX);
  float SI = RESULTS.FIT_I;
  float SIG = RESULTS.FIT_SIGI;
  const float FACTOR = LP_FACTOR(CR.ANGLES(1));
  SI = SI * FACTOR;
  SIG = SIG * FACTOR;
  NORMALIZE_ANGLE(CR.ANGLES(3));
  NORMALIZE_ANGLE(CR.ANGLES(4));
  Vec<float, 4> ANG = CR.ANGLES;
  if (std::fabs(PB.P(4)) < NO_POSITION) ANG(2) = PB.P(4);

  int32 DI = 0, DS = 0, IERR = 0;
  const std::string KEY = key_field(K);
  const int32 FORMAT = PROGRAM_STATE.OUTPUT_FORMAT;
  if (FORMAT == OUTPUT_FORMAT::RFINE || FORMAT == OUTPUT_FORMAT::RFINE_EXTENDED) {
    const bool EXTENDED = FORMAT == OUTPUT_FORMAT::RFINE_EXTENDED;
    FIT_DECIMALS(11, SI, DI, IERR);
    if (IERR == 0) FIT_DECIMALS(7, SIG, DS, IERR);
    // The values of the three further records, each in its F9.4 field: FACTORS
    // (4), PARAMETERS (6), SIGMAS (7).
    const float MORE[] = {PB.RWP,    PB.CHI2,   CR.TIME_FACTOR, CR.STEP,   PB.P(1),   PB.P(2),
                          PB.P(3),   PB.P(4),   PB.P(5),        PB.P(6),   PB.ESD(1), PB.ESD(2),
                          PB.ESD(3), PB.ESD(4), PB.ESD(5),      PB.ESD(6), RESULTS.SIGSUMI};
    if (EXTENDED)
      for (float v : MORE)
        if (extended_decimals(v) < 0) IERR = 1;
    if (!stands(CR.HKL, 3)) IERR = 1;
    for (int k = 1; k <= 4; ++k)
      if (!stands(ANG(k), 8, 3)) IERR = 1;
    if (IERR != 0 || KEY.empty()) {
      // No earlier result of it stays behind.
      return put(CR, {}) ? OUTPUT_WRITE::TOO_WIDE : OUTPUT_WRITE::NO_FILE;
    }
    std::vector<std::string> RECS{
        textio::fmt(I{CR.HKL(1), 3}, I{CR.HKL(2), 3}, I{CR.HKL(3), 3}, F{ANG(1), 8, 3}, F{ANG(2), 8, 3},
                    F{ANG(3), 8, 3}, F{ANG(4), 8, 3}, X{1}, F{SI, 11, DI}, X{1}, F{SIG, 7, DS}, A{KEY, 7},
                    X{2}, A{CR.FLAGS.view(), 6}, I{EXTENDED ? RFINE_EXTENDED_MARK : 0, 3})};
    if (EXTENDED) {
      const std::pair<const char*, int> GROUPS[] = {{"FACTORS   ", 4}, {"PARAMETERS", 6}, {"SIGMAS    ", 7}};
      const float* V = MORE;
      for (const auto& [LABEL, COUNT] : GROUPS) {
        std::string REC = LABEL;
        for (int n = 0; n < COUNT; ++n, ++V) REC += textio::fmt(X{1}, F{*V, 9, extended_decimals(*V)});
        RECS.push_back(std::move(REC));
      }
    }
    return put(CR, RECS) ? OUTPUT_WRITE::WRITTEN : OUTPUT_WRITE::NO_FILE;
  }

  // Any other format: an HKLF 4 record with batch number 1, accepted fits only.
  if (shelx_leaves_out(CR)) return put(CR, {}) ? OUTPUT_WRITE::LEFT_OUT : OUTPUT_WRITE::NO_FILE;
  FIT_DECIMALS(7, SI, DI, IERR);
  if (IERR != 0 || !stands(CR.HKL, 4)) return put(CR, {}) ? OUTPUT_WRITE::TOO_WIDE : OUTPUT_WRITE::NO_FILE;
  FIT_DECIMALS(7, SIG, DS, IERR);
  if (IERR != 0) {
    SIG = SHELX_ESD_TOO_WIDE;
    DS = 0;
  }
  std::string REC = textio::fmt(I{CR.HKL(1), 4}, I{CR.HKL(2), 4}, I{CR.HKL(3), 4}, X{1}, F{SI, 7, DI}, X{1},
                                F{SIG, 7, DS}, "   1");
  if (ORIENTATION.UB_FLAG == 1) {
    Vec<float, 6> V, COS;
    BEAM_VECTORS(ANG, V);
    // Each cosine stands in its F8.5 (|cosine| <= 1); were one not to, the
    // record goes without them, as without a usable matrix.
    bool WHOLE = DIRECTION_COSINES(V, COS);
    for (int k = 1; k <= 6 && WHOLE; ++k) WHOLE = stands(COS(k), 8, 5);
    if (WHOLE)
      for (int k = 1; k <= 6; ++k) REC += textio::format_F(COS(k), 8, 5);
  }
  return put(CR, {REC}) ? OUTPUT_WRITE::WRITTEN : OUTPUT_WRITE::NO_FILE;
}

}  // namespace kalvoro
