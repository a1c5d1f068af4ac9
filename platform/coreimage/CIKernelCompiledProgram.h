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
    void computeDependencies(const CIKernelIR& ir, const std::vector<uint32_t>& outputs);
    void schedule(const CIKernelIR& ir, const std::vector<uint32_t>& outputs);

    std::string m_name;
    CIKernelKind m_kind;
    std::vector<CIKernelParam> m_params;
    Dependencies m_dependencies;
    CIKernelCode m_code;
};
