#pragma once
// The executable form of a compiled kernel, and the per-thread memory it runs in. Internal to the
// kernel compiler.
//
// Values live in scalar registers (constants; values known once per set of uniforms; values known
// once per row) or in row buffers (one float per pixel of a chunk of the row). Registers
// [0, constants.size()) hold the constants. A row is processed in chunks of kChunk pixels so that
// the live buffers stay in the first-level cache; every pixel instruction is one SIMD loop over the
// chunk.

#include "coreimage/CIKernelIR.h"
#include "coreimage/CIKernelProgram.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

struct CIKernelInstr {
    CIKernelOp op = CIKernelOp::Const;
    uint8_t scalarOperands = 0; // pixel code: bit i set when src[i] is a register, not a buffer
    uint32_t index = 0;         // Uniform offset, SamplerInfo field, sampler or __sample ordinal
    uint32_t dst[4] = {0, 0, 0, 0}; // tuples (Sample, SampleLoad) write four; others dst[0]
    uint32_t src[3] = {0, 0, 0};
};

struct CIKernelCode {
    static constexpr size_t kChunk = 256; // pixels per buffer
    // Fixed buffers: what nobody reads goes to kDiscard; kStageX/Y hold broadcast sample points.
    static constexpr uint32_t kDiscard = 0, kStageX = 1, kStageY = 2, kFirstBuffer = 3;

    uint64_t id = 0; // unique per program, for the scratch's cache of uniform values
    std::vector<float> constants;
    uint32_t registerCount = 0;
    std::vector<CIKernelInstr> uniformCode; // when the uniforms (or sampler geometry) change
    std::vector<CIKernelInstr> rowCode;     // once per row
    std::vector<CIKernelInstr> pixelCode;   // once per chunk, each over the whole chunk
    uint32_t bufferCount = kFirstBuffer;

    struct Output {
        bool scalar = true; // a register, or a buffer
        uint32_t index = 0;
    };
    std::vector<Output> outputs; // four (r, g, b, a) or two (x, y)

    // Specialised copies of the program for the values of a few masks known per render or per
    // row. When there are any, this code only computes those masks (its outputs) and the row runs
    // the variant whose index has bit i set where output i is true: the same program with each of
    // those branches folded to the side it takes.
    std::vector<CIKernelCode> variants;
    uint32_t slot = 0;      // which register file of the scratch this code uses
    uint32_t slotCount = 1; // in the whole tree (kept at the top)

    size_t uniformFloats = 0;
    size_t sampleCount = 0;
    size_t samplerCount = 0;
    std::vector<uint32_t> infoSamplers; // samplers whose extent and transform the uniform code reads
};

struct CIKernelScratch::Storage {
    struct FreeDeleter {
        void operator()(float* p) const { std::free(p); }
    };
    std::unique_ptr<float[], FreeDeleter> buffers; // bufferCapacity chunks, 64-byte aligned
    size_t bufferCapacity = 0;
    // One register file per code of the program's tree, ready once computed for the current inputs.
    std::vector<std::vector<float>> registers;
    std::vector<uint8_t> ready;
    // What the registers were last computed from: the program and its uniform inputs.
    uint64_t programId = 0;
    std::vector<float> key;
    std::vector<float> keyScratch;

    // At least `count` buffers of CIKernelCode::kChunk floats; false when memory cannot be had.
    bool reserveBuffers(size_t count);
    float* buffer(uint32_t index) const { return buffers.get() + size_t(index) * CIKernelCode::kChunk; }
};
