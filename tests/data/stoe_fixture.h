// The Stoe files of the reader tests: a header, reflection and count records
// written as the diffractometer writes them, and the fixture that opens them.
#pragma once

#include <string>
#include <vector>

#include "data/layout_readers.h"
#include "input_layout_fixture.h"

namespace kalvoro::testing {

// Mo Ka1/Ka2; the standards (2 0 0) and (0 4 0) of an orthorhombic cell.
inline std::vector<std::string> stoe_header() {
  return {"TITL L-alanine test crystal", "WAVE    2  0.70930  0.71359", "SCAN  1.20  0.35  0.02",
          "STDS  2  0.0   2  0  0   0  4  0", "DATA"};
}

// A reflection record as the diffractometer writes it: blank first column,
// sixteen values; type code 40 marks a standard.
inline std::string refl(int h, int k, int l, int type, int time, int att, float tt, float om, float chi = 0,
                        float phi = 0) {
  return cols(" %3d%4d%4d%4d  0.00  0.00 0 0%5d%3d 0.0 0%9.3f%9.3f%9.3f%9.3f", h, k, l, type, time, att, tt,
              om, chi, phi);
}

inline std::string end_record() { return refl(0, 0, 0, 0, 0, 0, 0, 0); }

// "P" then whole numbers one blank apart; the first is not a count.
inline std::string p_record(const std::vector<int>& values) {
  std::string s = "P";
  for (std::size_t i = 0; i < values.size(); ++i) s += (i ? " " : "") + std::to_string(values[i]);
  return s;
}

class StoeLayout : public LayoutReaderFixture<READ_STOE_HEADER, READ_STOE_REFLECTION> {
 protected:
  void SetUp() override {
    InputLayoutFixture::SetUp();
    INSTRUMENT.ATTEN = 15.2f;
  }
  // Opens the header above + body and reads the header.
  void open_data(const std::vector<std::string>& body) {
    LayoutReaderFixture::open_data(stoe_header(), body);
  }
  std::vector<int32> statuses(int calls) {
    std::vector<int32> out;
    for (int i = 0; i < calls; ++i) out.push_back(next());
    return out;
  }
};

}  // namespace kalvoro::testing
