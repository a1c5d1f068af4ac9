/*
 * Turns kernel text into programs by running it through the lexer, the parser and the lowering,
 * then wrapping each lowered kernel in a compiled program. A source error or running out of memory
 * is logged and gives an empty list, so callers see failure only as no programs. The file also
 * gives the number of uniform floats each parameter type takes, and the scratch storage whose row
 * buffers grow on demand.
 */
#include "coreimage/CIKernelCode.h"
#include "coreimage/CIKernelCompiledProgram.h"
#include "coreimage/CIKernelLexer.h"
#include "coreimage/CIKernelLowering.h"
#include "coreimage/CIKernelParser.h"
#include "coreimage/CIKernelProgram.h"
#include "foundation/NSLog.h"

#include <cstring>
#include <new>

namespace {

// Messages quote names from the text; a name can be as long as the text.
std::string shortened(std::string message)
{
    // A message longer than 300 characters keeps its first 300 and gets "..." appended, so it ends
    // up at 303.
    constexpr size_t kLongest = 300;
    if (message.size() > kLongest) {
        message.resize(kLongest);
        message += "...";
    }
    return message;
}

} // namespace

size_t CIKernelParamUniformWidth(CIKernelParamType type)
{
    switch (type) {
    case CIKernelParamType::Float: case CIKernelParamType::Bool: return 1;
    case CIKernelParamType::Vec2: return 2;
    case CIKernelParamType::Vec3: return 3;
    case CIKernelParamType::Vec4: return 4;
    // Samples and samplers take no uniform floats.
    case CIKernelParamType::Sample: case CIKernelParamType::Sampler: return 0;
    }
    return 0;
}

std::vector<CIKernelProgramPtr> CIKernelCompiler::compile(const std::string& source)
{
    try {
        auto tokens = CIKernelLexer::tokenize(source);
        auto unit = CIKernelParser::parse(tokens);
        auto lowered = CIKernelLowering::lower(unit);
        std::vector<CIKernelProgramPtr> programs;
        for (auto& kernel : lowered)
            programs.push_back(std::make_shared<CIKernelCompiledProgram>(std::move(kernel)));
        return programs;
    } catch (const CIKernelSourceError& error) {
        NSLog("CIKernel: line %d, column %d: %s", error.pos.line, error.pos.column, shortened(error.message).c_str());
    } catch (const std::bad_alloc&) {
        NSLog("CIKernel: out of memory while compiling the kernel text");
    }
    // Reached only after a logged error.
    return {};
}

CIKernelScratch::CIKernelScratch() : m_storage(std::make_unique<Storage>()) {}

CIKernelScratch::~CIKernelScratch() = default;

bool CIKernelScratch::Storage::reserveBuffers(size_t count)
{
    // Never shrinks: a smaller request keeps the larger block.
    if (count <= bufferCapacity)
        return true;
    // Each buffer holds one chunk of a row, kChunk floats.
    const size_t bytes = count * CIKernelCode::kChunk * sizeof(float);
    auto* memory = static_cast<float*>(std::aligned_alloc(64, bytes));
    if (!memory)
        return false;
    std::memset(memory, 0, bytes);
    buffers.reset(memory);
    bufferCapacity = count;
    return true;
}
