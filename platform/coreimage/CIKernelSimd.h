#pragma once
// The SIMD half of the kernel compiler: every operation of the intermediate form over a chunk of a
// row, compiled for each instruction set that Highway targets and chosen at run time. Internal.

#include "coreimage/CIKernelCode.h"
#include "coreimage/CIKernelIR.h"
#include "coreimage/CIKernelProgram.h"

// One operation on one value, with exactly the arithmetic the row code uses (masks as all-ones
// bits): for folding constants at compile time and for values computed once per row.
float CIKernelEvaluate(CIKernelOp op, float a, float b, float c);

// Runs `code` over one row.
void CIKernelRunRow(const CIKernelCode& code, const CIKernelRow& row, CIKernelScratch::Storage& storage);
