// Work record of the symmetry-constrained refinement, shared with the
// conversion of its working matrix to a cell (UB_TO_CELL). One instance for
// the whole run; every refinement rebuilds it, nothing in it carries over.
#pragma once

#include "records/records.h"

namespace kalvoro {

struct LsvecWork {
  Mat<float, 3, 3> WORK_UB;           // working orientation matrix, reciprocal Angstrom
  Vec<float, 9> WORK_DCELL;           // a, b, c, cos alpha, cos beta, cos gamma, alpha, beta, gamma (degrees)
  Vec<float, 6> WORK_RCELL;           // a*, b*, c*, cos alpha*, cos beta*, cos gamma*
  float WORK_VOL = 0;                 // direct cell volume, cubic Angstrom
  float WORK_VOLSTAR = 0;             // reciprocal cell volume
  Mat<float, 15, 16> BORDERED_MATRIX;  // bordered normal matrix, right-hand side in column n + 1
  Vec<float, 9> NORMAL_RHS;           // right-hand side of the nine normal equations, then the parameters
};

inline LsvecWork LSVEC_WORK;

}  // namespace kalvoro
