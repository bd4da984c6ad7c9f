// The input-type summary and the integration report, written to any channel.
#include "reports/log_reports.h"

#include <algorithm>
#include <string>
#include <vector>

#include "records/records.h"
#include "textio/format.h"

namespace kalvoro {

using textio::A;
using textio::RF;
using textio::RI;
using textio::SLASH;
using textio::X;

namespace {

constexpr int SETTING_WIDTH = 50;

// A setting text filled with blanks to its 50 columns; one that a wide value
// made longer keeps its whole value.
std::string setting(const std::string& text) {
  return textio::format_A(text, std::max<int>(SETTING_WIDTH, static_cast<int>(text.size())));
}

// Labels of FIT_COUNT(1..11): accepted, then the reject reasons E C D B I P W R F S.
constexpr const char* FIT_COUNT_LABEL[11] = {
    "PASSED",
    "ERROR IN LEAST SQUARES",
    "NO CONVERGENCE IN LEAST-SQUARES",
    "DATA ERROR",
    "BACKGROUND OUT OF BOUNDS",
    "INTENSITY REFINED < 0",
    "POSITION OUT OF RANGE",
    "WIDTH OUT OF RANGE",
    "ALPHA1/2 RATIO OUT OF RANGE",
    "RWP EXCEEDS SET LIMIT",
    "ETA PARAMETER OUT OF RANGE",
};

}  // namespace

void WRITE_TYPE_SUMMARY(std::int32_t channel) {
  const Vec<int32, 7>& n = TYPE_COUNTS.TYPE_COUNT;
  // Summed in 64 bits: seven counts near the 32-bit limit must not wrap. A
  // count too wide for I5 takes the columns it needs.
  long long total = 0;
  for (int i = 1; i <= 7; ++i) total += n(i);
  const A file{PROGRAM_STATE.DATA_FILE.view(), 20};
  const char* const heading = " REFLECTIONS AS CLASSIFIED IN INPUT FILE: ";

  if (n(7) != 0) {
    textio::write(channel, SLASH, SLASH, X{6}, heading, file, SLASH,         //
                  X{6}, A{"  NORMAL REFLECTIONS:", 31}, RI{n(7), 5}, SLASH,  //
                  X{6}, A{"  STANDARDS:", 31}, RI{n(6), 5}, SLASH,           //
                  SLASH,                                                     //
                  X{6}, A{"  TOTAL NUMBER OF REFLECTIONS:", 31}, RI{total, 5});
    return;
  }
  textio::write(channel, SLASH, SLASH, X{6}, heading, file, SLASH,                            //
                X{6}, A{"  WEAK REFLECTIONS NOT RESCANNED:", 42}, RI{n(1), 5}, SLASH,         //
                X{6}, A{"  WEAK REFLECTIONS RESCANNED, MIN SPEED:", 42}, RI{n(2), 5}, SLASH,  //
                X{6}, A{"  NORMAL REFLECTIONS RESCANNED:", 42}, RI{n(3), 5}, SLASH,           //
                X{6}, A{"  STRONG REFLECTIONS NOT RESCANNED:", 42}, RI{n(4), 5}, SLASH,       //
                X{6}, A{"  FILTERED REFLECTIONS:", 42}, RI{n(5), 5}, SLASH,                   //
                X{6}, A{"  STANDARDS:", 42}, RI{n(6), 5}, SLASH,                              //
                SLASH,                                                                        //
                X{6}, A{"  TOTAL NUMBER OF REFLECTIONS:", 42}, RI{total, 5});
}

std::string FIT_SETTING_TEXT(int k) {
  const ProfileBlock& pb = PROFILE_BLOCK;
  switch (k) {
    case PARAMETER_INDEX::BACKGROUND:
      if (pb.RFLAG(1) != 0) break;
      if (pb.DFLAG(1) != 1) return setting("FIXED TO AVERAGE OF END STEPS");
      switch (BACKGROUND_SETTINGS.BG_OPTION) {
        case BG_OPTION::SPLINE: return setting("FIXED TO AVERAGE VALUE FOR 2THETA");
        case BG_OPTION::EXPONENTIAL:
          return setting(textio::fmt("FIXED AT ", RF{pb.PKPAR(1, 1), 4, 2}, "EXP(-", RF{pb.PKPAR(1, 2), 4, 2},
                                     "*TTH) + ", RF{pb.PKPAR(1, 3), 4, 2}));
        case BG_OPTION::FROM_SCAN:
          return setting(
              textio::fmt("FIXED TO AVERAGE OF ", RI{BACKGROUND_SETTINGS.NSTEP_BG, 3}, " END STEPS"));
        default:
          // "None", and an option outside the table (a parameter file's
          // "BACKGR 5"), which the start values treat as "None".
          return setting("FIXED TO AVERAGE OF END STEPS");
      }
    case PARAMETER_INDEX::FWHM:
      if (pb.RFLAG(2) != 0) break;
      if (pb.DFLAG(2) == 1)
        return setting(
            textio::fmt("FIXED AT ", RF{pb.PKPAR(2, 1), 5, 3}, "+", RF{pb.PKPAR(2, 2), 5, 3}, "TAN(THETA)"));
      return setting("FIXED AT VALUE DETERMINED FROM PROFILE");
    case PARAMETER_INDEX::INTENSITY:
      if (pb.RFLAG(3) == 0) return setting("FIXED");
      break;
    case PARAMETER_INDEX::POSITION:
      if (pb.DFLAG(4) == 1) {
        return setting(pb.RFLAG(4) == 1 ? "REFINED, BUT FIXED FROM UB IF FAIL ON PASS 1"
                                        : "FIXED TO POSITION CALCULATED FROM UB");
      }
      if (pb.RFLAG(4) == 0) return setting("FIXED AT PEAK MAXIMUM");
      break;
    // Eta and the Iratio held fixed start from the default only with their
    // "D" switch on; with it off they keep the value in the fitting
    // dialogue, which a new default ("Peak parameter default values") does
    // not change: the line gives the value the fits held.
    case PARAMETER_INDEX::ETA:
      if (pb.RFLAG(5) == 0)
        return setting(textio::fmt("FIXED AT ", RF{pb.DFLAG(5) == 1 ? pb.PKPAR(5, 1) : pb.P(5), 4, 2}));
      break;
    case PARAMETER_INDEX::IRATIO:
      // With one line the fits hold it at 0, whatever the switch and the record say.
      if (!ALPHA2_LINE(INSTRUMENT)) return setting(textio::fmt("FIXED AT ", RF{0.0f, 4, 2}));
      if (pb.RFLAG(6) == 0)
        return setting(textio::fmt("FIXED AT ", RF{pb.DFLAG(6) == 1 ? INSTRUMENT.IRATIO : pb.P(6), 4, 2}));
      break;
    default:
      break;
  }
  return setting("REFINED");
}

void WRITE_FIT_SUMMARY(std::int32_t channel) {
  const ProfileBlock& pb = PROFILE_BLOCK;
  const FitCounters& fc = FIT_COUNTERS;

  textio::write(channel, SLASH, X{8}, "PROFILE PARAMETER REFINEMENT SETTINGS:", SLASH);
  for (int k = 1; k <= 6; ++k) {
    const std::string text = FIT_SETTING_TEXT(k);
    textio::write(channel, X{8}, A{pb.PNAME(k).view(), 10}, X{1},
                  A{text, std::max<int>(SETTING_WIDTH, static_cast<int>(text.size()))});
  }

  if (ORIENTATION.UB_FLAG == 1) {
    const Vec<float, 7>& c = ORIENTATION.CELL;
    textio::write(channel, SLASH, X{8}, "CELL  ", RF{c(1), 10, 4}, RF{c(2), 10, 4}, RF{c(3), 10, 4},
                  RF{c(4), 10, 4}, RF{c(5), 10, 4}, RF{c(6), 10, 4}, RF{c(7), 10, 4});
    const Mat<float, 3, 3>& ub = ORIENTATION.UB;
    for (int i = 1; i <= 3; ++i)
      textio::write(channel, X{8}, "UB    ", RF{ub(i, 1), 10, 6}, RF{ub(i, 2), 10, 6}, RF{ub(i, 3), 10, 6});
  }

  std::vector<std::string> counts = textio::records(SLASH, X{8}, "REFLECTIONS AS CLASSIFIED BY INTEGRATION", SLASH,
                                                    X{8}, "FILE: ", A{PROGRAM_STATE.DATA_FILE.view(), 20}, SLASH);
  for (int i = 1; i <= 11; ++i)
    counts.push_back(textio::fmt(X{8}, A{FIT_COUNT_LABEL[i - 1], 31}, RI{fc.FIT_COUNT(i), 5}));
  counts.emplace_back();
  textio::write_records(channel, counts);

  if (PROGRAM_STATE.SKIP_WEAK == 1)
    textio::write(channel, X{8}, "WEAK REFLECTIONS EXCLUDED FROM THESE TOTALS", SLASH);
  else
    textio::write(channel, X{8}, "WEAK REFLECTIONS INCLUDED IN THESE TOTALS", SLASH);

  // In 64 bits: a sum beyond the 32-bit range is shown whole, not wrapped.
  const long long passed = static_cast<long long>(fc.FIT_COUNT(1)) + fc.PASS2_OK;
  textio::write(channel, X{11}, RI{fc.PASS2_TRIED, 5}, " REFLECTIONS REFITTED, ", RI{fc.PASS2_OK, 5},
                " RECOVERED", SLASH, X{11}, RI{passed, 5}, " TOTAL REFLECTIONS PASSED");

  // The files the counted fits were written to, whichever file is open now
  // (one opened since holds none of them); none after "Preprocess", which
  // writes nothing there. Fits written to two files (a manual "Accept"
  // after another file was opened) name both.
  if (!fc.WRITTEN_TO.empty()) {
    bool shelx = false;
    for (std::size_t n = 0; n < fc.WRITTEN_TO.size(); ++n) {
      const WrittenFile& f = fc.WRITTEN_TO[n];
      if (n == 0)
        textio::write(channel, SLASH, X{11}, "THESE REFLECTIONS WRITTEN TO: ", A{f.NAME, 20});
      else
        textio::write(channel, X{33}, "AND TO: ", A{f.NAME, 20});
      shelx = shelx || f.FORMAT == OUTPUT_FORMAT::SHELX_HKL;
    }
    // HKLF 4 has no flag: rejected fits (and 0 0 0, its end record) stay out.
    if (shelx)
      textio::write(channel, X{11}, RI{fc.SHELX_LEFT_OUT, 5}, " REFLECTIONS LEFT OUT OF THE SHELX FILE",
                    " (REJECTED, OR INDICES 0 0 0)");
    // A value too wide for its field: the record is not in the file either.
    if (fc.NOT_WRITTEN > 0)
      textio::write(channel, X{11}, RI{fc.NOT_WRITTEN, 5},
                    " REFLECTIONS NOT WRITTEN (A VALUE TOO WIDE FOR ITS FIELD)");
  }

  textio::write(channel, SLASH, X{1}, std::string(60, '*'), SLASH, SLASH);
}

}  // namespace kalvoro
