// Cell, reciprocal cell and the Busing-Levy B matrix from an orientation
// matrix, and the conversion between a cell and its reciprocal.
//
// UB carries no factor 2 pi: its columns are a*, b*, c* in the phi-axis frame
// (reciprocal Angstrom), so G* = UB^T UB and det(G*) = 1 / V^2.
#pragma once

#include "records/records.h"

namespace kalvoro {

// CELL (a, b, c, alpha, beta, gamma, V) and B of ORIENTATION from UB. A UB
// whose reciprocal metric has a determinant of 0 or less gives the box
// "Invalid Orientation Matrix in OMTOB" and changes nothing.
void OMTOB();

// BM = the B matrix of the direct cell CELL (6 reals: a, b, c in Angstrom,
// alpha, beta, gamma in degrees). A cell whose metric has a determinant of 0
// or less gives the box " Error in CALCB", a log line while the log is open,
// and leaves BM unchanged.
void CALCB(const float* CELL, Mat<float, 3, 3>& BM);

// UBT = transpose of UB and RCELL (a*, b*, c*, alpha*, beta*, gamma*) from UB.
void RECIP_CELL_FROM_UB();

// WORK_RCELL, WORK_DCELL, WORK_VOL and WORK_VOLSTAR of LSVEC_WORK from WORK_UB.
void UB_TO_CELL();

// CR, VR = the reciprocal of the cell C, V = its volume. Cells are held as
// three lengths and three cosines (6 reals each); the same formulas take a
// reciprocal cell back to the direct one.
void RECIPROCAL_CELL(const float* C, float& V, float* CR, float& VR);

// BM = the B matrix from a direct cell DC and its reciprocal RC, both as
// three lengths and three cosines.
void BMAT_FROM_CELLS(Mat<float, 3, 3>& BM, const float* DC, const float* RC);

}  // namespace kalvoro
