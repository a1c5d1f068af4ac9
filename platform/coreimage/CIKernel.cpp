/*
 * Compiles kernel source into programs and wraps each one in the class its program's kind selects,
 * keeping the compiler's order.
 */
#include "coreimage/CIKernel.h"

#include "coreimage/CIKernelProgram.h"

std::vector<CIKernelPtr> CIKernel::kernelsWithString(const std::string& source)
{
    std::vector<CIKernelPtr> kernels;
    for (auto& program : CIKernelCompiler::compile(source)) {
        switch (program->kind()) {
        case CIKernelKind::Color:
            kernels.push_back(std::make_shared<CIColorKernel>(std::move(program)));
            break;
        case CIKernelKind::Warp:
            kernels.push_back(std::make_shared<CIWarpKernel>(std::move(program)));
            break;
        case CIKernelKind::General:
            kernels.push_back(std::make_shared<CIKernel>(std::move(program)));
            break;
        }
    }
    return kernels;
}

CIKernelPtr CIKernel::kernelWithString(const std::string& source)
{
    auto kernels = kernelsWithString(source);
    // Only the first kernel is returned; any others compiled from the same text are dropped.
    return kernels.empty() ? nullptr : kernels.front();
}

const std::string& CIKernel::name() const
{
    return m_program->name();
}
