// Refinement of the cell constrained to a crystal system: an unconstrained
// fit of UB, the idealised matrix UB0 of the chosen system, and a correction
// M (refined matrix UB0 M) fitted under linear constraints that keep the
// system's metric to first order.
#pragma once

#include "records/records.h"

namespace kalvoro {

// One linear constraint on the correction matrix M: up to three terms, each a
// parameter number (3(r - 1) + c for M(r, c)) and the number of one of the
// fifteen coefficients C1 to C15 (see SYMMETRY_CONSTRAINTS).
struct ConstraintType {
  int32 terms;             // 2 or 3
  int32 parameter[3];      // the third is 0 for a two-term type, never read
  int32 coefficient[3];    // the third is 15 (C15 = 0) for a two-term type
};

// The constraints of each crystal system and the ten constraint types.
struct ConstraintTables {
  int32 count[7];          // constraints per CRYSTAL_SYSTEM code 1 to 6 (entry 0 unused)
  int32 types[7][5];       // their types, in order
  ConstraintType type[11];  // types 1 to 10 (entry 0 unused)
};

extern const ConstraintTables CONSTRAINT_TABLES;

// ISYS = 0 runs only the unconstrained stage, storing UB and UB_FLAG = 1.
// ISYS 1 to 6 then stores CELL and CELLESD of the constrained solution
// (ESD_FLAG = 1); UB stays the unconstrained matrix. IERR: 0 success; 1 the idealised matrix or
// the bordered normal matrix is singular (UB and UB_FLAG are already
// stored); 2 fewer than three independent index vectors (nothing stored) or
// ISYS outside 0 to 6.
void LSVEC(int32 ISYS, int32& IERR);

// Borders the nine normal equations that LSVEC left in LSVEC_WORK with the
// constraints of system ISYS and solves them: the parameters in NORMAL_RHS,
// the inverse of the bordered matrix in BORDERED_MATRIX. NFREE = 9 minus the
// number of constraints. IERR 1 for a bordered matrix of short rank, 2 for
// ISYS outside 1 to 6 (NFREE then not set).
void SYMMETRY_CONSTRAINTS(int32 ISYS, int32& IERR, int32& NFREE);

}  // namespace kalvoro
