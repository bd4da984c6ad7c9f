// Small dense-matrix routines on 32-bit reals: inversion with determinant
// through Crout's LU decomposition, and Gauss-Jordan elimination with full
// pivoting that reports rank and determinant. Storage is column-major,
// indices from 1, as in the rest of the geometry.
#pragma once

#include "records/records.h"

namespace kalvoro {

// AINV = inverse of the N x N matrix A (packed, leading dimension N), DET its
// determinant; N from 1 to 6. AINV may be the same storage as A. A row of zeros
// gives the box "Singular matrix in LUDCMP", DET = 0 and AINV untouched; an
// order outside 1 to 6 gives DET = 0 and AINV untouched without a box.
void MATINV(const float* A, float* AINV, float& DET, int32 N);

// Crout LU decomposition with implicit partial pivoting of the leading N x N
// block of A (leading dimension 6, N at most 6). INDX(j) receives the row that
// was exchanged with row j; D the parity (+1 / -1). IERR = 1 for a zero row
// (after the box) and for an order outside 1 to 6; A is then unchanged.
void LUDCMP(float* A, int32* INDX, int32 N, float& D, int32& IERR);

// B = solution x of A x = B, A holding the factors of LUDCMP (leading dimension 6).
void LU_BACKSUBST(const float* A, const int32* INDX, int32 N, float* B);

// In-place Gauss-Jordan inversion with full pivoting. A has leading dimension
// LDA and N + M columns: the matrix in columns 1..N, M right-hand sides after
// it. On RANK = N the columns hold the inverse and the solutions; a pivot of
// magnitude below EPS stops the elimination with RANK < N. IWORK holds N
// integers of pivot record. An order above 255 (beyond what the record can
// hold) or LDA < N is refused with RANK = 0.
void GAUSS_JORDAN(float* A, int32 N, int32 LDA, float& DET, int32& RANK, float EPS, int32* IWORK, int32 M);

}  // namespace kalvoro
