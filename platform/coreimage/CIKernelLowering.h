#pragma once
// Checks a parsed kernel text (names, types, overloads, signatures, returns, recursion) and turns
// each kernel function into the scalar graph of CIKernelIR: helper functions inlined, branches
// evaluated both ways and selected by mask, returns tracked with an "already returned" mask.
// Internal to the kernel compiler.

#include "coreimage/CIKernelIR.h"
#include "coreimage/CIKernelProgram.h"
#include "coreimage/CIKernelSyntax.h"

#include <string>
#include <vector>

struct CIKernelLowered {
    std::string name;
    CIKernelKind kind = CIKernelKind::General;
    std::vector<CIKernelParam> params;
    CIKernelIR ir;                 // only what the outputs need
    std::vector<uint32_t> outputs; // r, g, b, a (colour and general kernels) or x, y (warp)
};

class CIKernelLowering {
public:
    CIKernelLowering() = delete;

    static constexpr int kMaxInlineDepth = 64;        // helper calls inside helper calls
    // Inlining may multiply the text's own size by this, or reach kMinInlinedWork, whichever is
    // more (statements and expressions lowered); beyond it the text is refused.
    static constexpr size_t kInlineGrowth = 4;
    static constexpr size_t kMinInlinedWork = 200'000;
    static constexpr size_t kMaxSampleParameters = 16; // see CIKernelProgram::Dependencies

    // Every kernel function in declaration order; throws CIKernelSourceError at the first fault.
    static std::vector<CIKernelLowered> lower(const CIKernelTranslationUnit& unit);
};
