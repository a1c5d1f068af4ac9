#pragma once
// A kernel function compiled to row code: the CIKernelProgram that CIKernelCompiler hands out.
// Internal to the kernel compiler.

#include "coreimage/CIKernelCode.h"
#include "coreimage/CIKernelLowering.h"
#include "coreimage/CIKernelProgram.h"

class CIKernelCompiledProgram final : public CIKernelProgram {
public:
    // Schedules the graph: constants, values of the uniforms and values of the row into registers,
    // the rest into row buffers allotted by liveness.
    explicit CIKernelCompiledProgram(CIKernelLowered lowered);

    const std::string& name() const override { return m_name; }
    CIKernelKind kind() const override { return m_kind; }
    const std::vector<CIKernelParam>& params() const override { return m_params; }
    const Dependencies& dependencies() const override { return m_dependencies; }
    void runRow(const CIKernelRow& row, CIKernelScratch& scratch) const override;

    // For tests and benchmarks: the instructions run per chunk of a row, per row, per render.
    const CIKernelCode& code() const { return m_code; }

private:
    // At most this many masks known per render or per row are specialised (2^n variants).
    static constexpr size_t kMaxSpecialisedMasks = 3;

    void computeDependencies(const CIKernelIR& ir, const std::vector<uint32_t>& outputs);
    // The code for a graph, specialised on at most `budget` masks known per render or per row
    // (and again inside each variant while the budget lasts). Numbers each code's register slot.
    CIKernelCode build(const CIKernelIR& ir, const std::vector<uint32_t>& outputs, size_t budget,
                       uint32_t& slots) const;
    CIKernelCode schedule(const CIKernelIR& ir, const std::vector<uint32_t>& outputs) const;

    std::string m_name;
    CIKernelKind m_kind;
    std::vector<CIKernelParam> m_params;
    Dependencies m_dependencies;
    CIKernelCode m_code;
};
