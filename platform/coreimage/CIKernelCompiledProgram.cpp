/*
 * Turns a lowered kernel graph into the executable CIKernelCode tree and records which inputs its
 * outputs depend on. The constructor computes dependencies first, then calls build. build picks up
 * to kMaxSpecialisedMasks per-render or per-row masks that feed pixel code. When there are any, it
 * emits code that computes just those masks, plus one recursively built variant for each
 * combination of their values. schedule lowers one graph: constants and per-render or per-row
 * nodes go to numbered registers and the uniform or row instruction lists, and pixel nodes become
 * chunk-wide instructions, with pairs of arithmetic operations fused and row buffers reused after
 * their last reader. Both passes walk nodes by index and read each node's arguments from earlier
 * results, so they rely on arguments coming before their users.
 */
#include "coreimage/CIKernelCompiledProgram.h"

#include "coreimage/CIKernelSimd.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <limits>
#include <unordered_map>

namespace {

// Marks a node with no register, buffer or part yet; in lastUse it means that no step reads the
// node.
constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();

bool isTuple(CIKernelOp op) { return op == CIKernelOp::Sample || op == CIKernelOp::SampleLoad; }

// Ids start at 1 and come from one process-wide counter, so every code built in the process gets a
// different id; relaxed ordering is enough for a bare counter.
uint64_t nextProgramId()
{
    static std::atomic<uint64_t> counter{1};
    return counter.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

CIKernelCompiledProgram::CIKernelCompiledProgram(CIKernelLowered lowered)
    : m_name(std::move(lowered.name)), m_kind(lowered.kind), m_params(std::move(lowered.params))
{
    // Dependencies are taken from the unspecialised graph, so they cover both sides of every
    // branch that the variants later fold.
    computeDependencies(lowered.ir, lowered.outputs);
    uint32_t slots = 0;
    // slots counts codes as build creates them; the top code gets slot 0, and only it stores the
    // total.
    m_code = build(lowered.ir, lowered.outputs, kMaxSpecialisedMasks, slots);
    m_code.slotCount = slots;
}

CIKernelCode CIKernelCompiledProgram::build(const CIKernelIR& ir, const std::vector<uint32_t>& outputs, size_t budget,
                                            uint32_t& slots) const
{
    // Masks known once per render or once per row that decide something per pixel (a branch on
    // a parameter, or on destCoord().y): a few of them are worth a specialised copy of the
    // program for each of their values, which drops the side a branch does not take.
    const auto& nodes = ir.nodes();
    // Collects, once each and in node order, the per-render or per-row mask nodes that a pixel
    // node reads directly.
    std::vector<uint32_t> boundary;
    std::vector<uint8_t> seen(nodes.size(), 0);
    for (const CIKernelNode& n : nodes) {
        if (n.level != CIKernelLevel::Pixel)
            continue;
        for (int k = 0; k < CIKernelOpArity(n.op); ++k) {
            uint32_t a = n.args[k];
            const CIKernelNode& arg = nodes[a];
            if ((arg.level == CIKernelLevel::Uniform || arg.level == CIKernelLevel::Row)
                && CIKernelOpMakesMask(arg.op) && !seen[a]) {
                seen[a] = 1;
                boundary.push_back(a);
            }
        }
    }
    // Masks past the budget stay ordinary values inside the variants; the earliest in node order
    // are kept.
    if (boundary.size() > budget)
        boundary.resize(budget);
    if (boundary.empty()) {
        CIKernelCode code = schedule(ir, outputs);
        code.slot = slots++;
        return code;
    }
    std::vector<uint32_t> masks = boundary;
    // The mask-only code has the masks as its outputs, so its output i is the value of
    // boundary[i].
    CIKernelCode code = schedule(ir.specialised({}, masks), masks); // computes just the masks
    code.slot = slots++;
    // Variant v folds boundary[i] to bit i of v. With two masks, variant 2 (binary 10) is the one
    // where the first mask is false and the second true.
    for (uint32_t v = 0; v < (1u << boundary.size()); ++v) {
        std::vector<std::pair<uint32_t, bool>> values;
        for (size_t i = 0; i < boundary.size(); ++i)
            values.push_back({boundary[i], ((v >> i) & 1) != 0});
        std::vector<uint32_t> variantOutputs = outputs;
        CIKernelIR variant = ir.specialised(values, variantOutputs);
        // Each variant gets the budget that is left. With a budget of 3 and two masks here, each
        // of the four variants can specialise at most one more mask. This cannot underflow because
        // boundary was cut to the budget.
        code.variants.push_back(build(variant, variantOutputs, budget - boundary.size(), slots));
    }
    return code;
}

void CIKernelCompiledProgram::runRow(const CIKernelRow& row, CIKernelScratch& scratch) const
{
    CIKernelRunRow(m_code, row, scratch.storage());
}

void CIKernelCompiledProgram::computeDependencies(const CIKernelIR& ir, const std::vector<uint32_t>& outputs)
{
    struct Dep {
        uint64_t components = 0;
        bool x = false, y = false, samplers = false;
    };
    const auto& nodes = ir.nodes();
    std::vector<Dep> deps(nodes.size());
    // Gives each node the union of what its arguments read, plus what the node itself reads.
    for (size_t i = 0; i < nodes.size(); ++i) {
        const CIKernelNode& n = nodes[i];
        Dep& d = deps[i];
        switch (n.op) {
        case CIKernelOp::DestX: d.x = true; break;
        case CIKernelOp::DestY: d.y = true; break;
        case CIKernelOp::SamplerInfo: d.samplers = true; break;
        // Components are packed four bits per sample ordinal into 64 bits, at bit 4 * ordinal +
        // component; a whole loaded sample sets all four bits of its ordinal.
        case CIKernelOp::SampleLoad: d.components = uint64_t(0xF) << (4 * n.index); break;
        case CIKernelOp::Component: {
            const CIKernelNode& tuple = nodes[n.args[0]];
            // Component 2 of sample ordinal 1 sets only bit 6, so reading one channel does not
            // claim the other three; a component of any other tuple inherits the whole tuple's
            // dependency.
            if (tuple.op == CIKernelOp::SampleLoad)
                d.components = uint64_t(1) << (4 * tuple.index + n.index);
            else
                d = deps[n.args[0]];
            break;
        }
        default:
            for (int k = 0; k < CIKernelOpArity(n.op); ++k) {
                const Dep& a = deps[n.args[k]];
                d.components |= a.components;
                d.x |= a.x;
                d.y |= a.y;
                d.samplers |= a.samplers;
            }
            // A Sample reads a sampler even when its point depends on none.
            if (n.op == CIKernelOp::Sample)
                d.samplers = true;
            break;
        }
    }
    for (size_t k = 0; k < outputs.size(); ++k) {
        const Dep& d = deps[outputs[k]];
        // Each output keeps its own component mask, while the coordinate and sampler flags are
        // merged over all outputs.
        m_dependencies.sampleComponents[k] = d.components;
        m_dependencies.destX |= d.x;
        m_dependencies.destY |= d.y;
        m_dependencies.samplers |= d.samplers;
    }
}

CIKernelCode CIKernelCompiledProgram::schedule(const CIKernelIR& ir, const std::vector<uint32_t>& outputs) const
{
    CIKernelCode code;
    code.id = nextProgramId();
    // These counts come from the parameter list, not the graph, so they are the same for every
    // code in the tree.
    for (const auto& p : m_params) {
        code.uniformFloats += CIKernelParamUniformWidth(p.type);
        code.sampleCount += p.type == CIKernelParamType::Sample;
        code.samplerCount += p.type == CIKernelParamType::Sampler;
    }
    const auto& nodes = ir.nodes();
    const size_t count = nodes.size();
    // parts maps each tuple node to the Component nodes that pick each of its four parts.
    std::vector<uint32_t> reg(count, kNone), buf(count, kNone);
    std::unordered_map<uint32_t, std::array<uint32_t, 4>> parts;
    for (size_t i = 0; i < count; ++i) {
        if (nodes[i].op == CIKernelOp::Component) {
            auto it = parts.try_emplace(nodes[i].args[0], std::array<uint32_t, 4>{kNone, kNone, kNone, kNone}).first;
            it->second[nodes[i].index] = uint32_t(i);
        }
    }
    auto partsOf = [&](size_t tuple) {
        auto it = parts.find(uint32_t(tuple));
        return it == parts.end() ? std::array<uint32_t, 4>{kNone, kNone, kNone, kNone} : it->second;
    };

    // Registers: constants first, then what is known per render and per row.
    uint32_t registers = 0;
    // Constants are numbered first, so registers [0, constants.size()) line up entry for entry
    // with the constants vector.
    for (size_t i = 0; i < count; ++i) {
        if (nodes[i].op == CIKernelOp::Const) {
            reg[i] = registers++;
            code.constants.push_back(nodes[i].value);
        }
    }
    // Unused parts of per-render or per-row tuples are written to this register.
    const uint32_t discardRegister = registers++;
    for (size_t i = 0; i < count; ++i) {
        const CIKernelNode& n = nodes[i];
        // Component nodes get no instruction of their own, because the tuple's instruction writes
        // their registers; pixel nodes are scheduled further down.
        if (n.level == CIKernelLevel::Constant || n.level == CIKernelLevel::Pixel || n.op == CIKernelOp::Component)
            continue;
        CIKernelInstr in;
        in.op = n.op;
        in.index = n.index;
        for (int k = 0; k < CIKernelOpArity(n.op); ++k)
            in.src[k] = reg[n.args[k]];
        // A tuple writes each part that some Component picks into a new register, and the other
        // parts into the discard register.
        if (isTuple(n.op)) {
            auto p = partsOf(i);
            for (int k = 0; k < 4; ++k) {
                in.dst[k] = discardRegister;
                if (p[size_t(k)] != kNone)
                    in.dst[k] = reg[p[size_t(k)]] = registers++;
            }
        } else {
            in.dst[0] = reg[i] = registers++;
        }
        // Records, once each and in first-use order, the sampler whose geometry this node reads.
        if (n.op == CIKernelOp::SamplerInfo) {
            uint32_t sampler = n.index / 10;
            if (std::find(code.infoSamplers.begin(), code.infoSamplers.end(), sampler) == code.infoSamplers.end())
                code.infoSamplers.push_back(sampler);
        }
        (n.level == CIKernelLevel::Uniform ? code.uniformCode : code.rowCode).push_back(in);
    }
    code.registerCount = registers;

    // Pixel values: one instruction each (tuples one for all their parts), in graph order; an
    // arithmetic operation whose only use is the next one's operand runs fused with it, in one
    // loop, with the same two roundings.
    std::vector<uint32_t> uses(count, 0);
    // Only reads by pixel nodes are counted; a node read twice by one instruction counts twice,
    // which stops it from being fused.
    for (size_t i = 0; i < count; ++i) {
        if (nodes[i].level == CIKernelLevel::Pixel) {
            for (int k = 0; k < CIKernelOpArity(nodes[i].op); ++k)
                ++uses[nodes[i].args[k]];
        }
    }
    for (uint32_t out : outputs)
        uses[out] += 2; // an output is never fused away

    struct Step {
        uint32_t node;
        std::array<uint32_t, 3> operands; // nodes
        int arity;
        int pair = -1; // CIKernelPairCode, when the node runs fused with its operand
    };
    std::vector<Step> steps;
    std::vector<uint8_t> fusedAway(count, 0), fusedHead(count, 0);
    for (size_t i = 0; i < count; ++i) {
        const CIKernelNode& n = nodes[i];
        if (n.level != CIKernelLevel::Pixel || n.op == CIKernelOp::Component)
            continue;
        Step step{uint32_t(i), {n.args[0], n.args[1], n.args[2]}, CIKernelOpArity(n.op)};
        // Only pairable operations fuse, and only with a pairable pixel operand that nothing else
        // reads; the left operand is tried first.
        if (CIKernelPairIndex(n.op) >= 0) {
            for (int side = 0; side < 2; ++side) {
                const uint32_t t = n.args[side];
                const CIKernelNode& inner = nodes[t];
                // An inner operation that already heads a fusion is skipped, so a fused
                // instruction joins at most two operations and three operands.
                if (inner.level != CIKernelLevel::Pixel || CIKernelPairIndex(inner.op) < 0 || uses[t] != 1
                    || fusedHead[t])
                    continue;
                // For outer(inner(a, b), c) the operands become a, b, c; when inner was on the
                // right, c is outer's left operand, and the pair code is told which side inner was
                // on.
                step.operands = {inner.args[0], inner.args[1], n.args[1 - side]};
                step.arity = 3;
                step.pair = CIKernelPairCode(inner.op, n.op, side == 0);
                fusedAway[t] = 1;
                fusedHead[i] = 1;
                break;
            }
        }
        // An inner step is pushed before its reader marks it fused away, so it can only be dropped
        // after this loop.
        steps.push_back(step);
    }
    // The fused-away operations are not run on their own.
    std::erase_if(steps, [&](const Step& step) { return fusedAway[step.node] != 0; });

    // Positions count steps after fusion.
    std::vector<uint32_t> lastUse(count, kNone);
    for (uint32_t position = 0; position < steps.size(); ++position) {
        for (int k = 0; k < steps[position].arity; ++k)
            lastUse[steps[position].operands[size_t(k)]] = position;
    }
    // kNone - 1 keeps outputs from ever being freed, and lets tuple parts that are outputs get a
    // buffer.
    for (uint32_t out : outputs)
        lastUse[out] = kNone - 1; // live to the end

    // Freed buffers are reused last in, first out before a new number is taken; the fixed buffers
    // below kFirstBuffer are never handed out.
    std::vector<uint32_t> free;
    uint32_t nextBuffer = CIKernelCode::kFirstBuffer;
    auto allocate = [&]() {
        if (!free.empty()) {
            uint32_t b = free.back();
            free.pop_back();
            return b;
        }
        return nextBuffer++;
    };
    auto release = [&](const Step& step, uint32_t position) {
        for (int k = 0; k < step.arity; ++k) {
            uint32_t a = step.operands[size_t(k)];
            // Register operands have no buffer, so only pixel operands are freed here.
            if (nodes[a].level == CIKernelLevel::Pixel && lastUse[a] == position && buf[a] != kNone) {
                free.push_back(buf[a]);
                buf[a] = kNone; // released once, even when it is two operands
            }
        }
    };
    for (uint32_t position = 0; position < steps.size(); ++position) {
        const Step& step = steps[position];
        const uint32_t i = step.node;
        const CIKernelNode& n = nodes[i];
        CIKernelInstr in;
        // A fused step becomes a Pair instruction whose index carries the pair code instead of the
        // node's index.
        in.op = step.pair >= 0 ? CIKernelOp::Pair : n.op;
        in.index = step.pair >= 0 ? uint32_t(step.pair) : n.index;
        // A non-pixel operand is read from its register and flagged in scalarOperands; a pixel
        // operand is read from its producer's buffer.
        for (int k = 0; k < step.arity; ++k) {
            uint32_t a = step.operands[size_t(k)];
            if (nodes[a].level != CIKernelLevel::Pixel) {
                in.scalarOperands |= uint8_t(1u << k);
                in.src[k] = reg[a];
            } else {
                in.src[k] = buf[a];
            }
        }
        if (isTuple(n.op)) {
            // The parts are written while the operands are read: they get buffers of their own.
            auto p = partsOf(i);
            for (int k = 0; k < 4; ++k) {
                // Parts that no step reads go to kDiscard. When only r and a are read later, the
                // tuple takes two new buffers and sends g and b to kDiscard.
                in.dst[k] = CIKernelCode::kDiscard;
                if (p[size_t(k)] != kNone && lastUse[p[size_t(k)]] != kNone)
                    in.dst[k] = buf[p[size_t(k)]] = allocate();
            }
            // Operands are freed only after the parts have their buffers, so no part shares a
            // buffer with an operand.
            release(step, position);
        } else {
            release(step, position); // an elementwise loop may write over an operand it has read
            // For a + b where a is read for the last time, a's buffer goes onto the free list and
            // is at once taken back for the result.
            in.dst[0] = buf[i] = allocate();
        }
        code.pixelCode.push_back(in);
    }

    // Outputs keep the order given; a non-pixel output names its register, and a pixel output
    // names its buffer. With four outputs and buffers up to 9 handed out, bufferCount is 10 + 4 =
    // 14.
    for (uint32_t out : outputs) {
        CIKernelCode::Output o;
        o.scalar = nodes[out].level != CIKernelLevel::Pixel;
        o.index = o.scalar ? reg[out] : buf[out];
        code.outputs.push_back(o);
    }
    // The last buffers hold outputs that are the same all along the row.
    code.bufferCount = nextBuffer + uint32_t(outputs.size());
    return code;
}
