/*
 * Builds and rewrites the kernel graph. Each new node goes through op, sample, component, leaf or
 * constant. op folds all-constant operands, tries exact rewrites in simplify, and otherwise
 * interns the node in an open-addressing table, so equal nodes share one id. Operands are always
 * created before their users, so every argument id is lower than its node's id. prune and
 * specialised depend on that order to walk the graph in one pass.
 */
#include "coreimage/CIKernelIR.h"

#include "coreimage/CIKernelSimd.h"

#include <algorithm>
#include <bit>
#include <limits>

namespace {

constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();

bool isCommutative(CIKernelOp op)
{
    // Min and Max are left alone: with a NaN operand the hardware returns the second one.
    switch (op) {
    case CIKernelOp::Add: case CIKernelOp::Mul: case CIKernelOp::Equal: case CIKernelOp::NotEqual:
    case CIKernelOp::And: case CIKernelOp::Or:
        return true;
    default:
        return false;
    }
}

} // namespace

// Operations from Add onward that are not listed take two operands and the rest take one, so this
// depends on the enum's order. The comparisons, And and Or fall into the two-operand range, and
// Not falls below it.
int CIKernelOpArity(CIKernelOp op)
{
    switch (op) {
    case CIKernelOp::Const: case CIKernelOp::Uniform: case CIKernelOp::DestX: case CIKernelOp::DestY:
    case CIKernelOp::SampleLoad: case CIKernelOp::SamplerInfo: case CIKernelOp::Opaque:
        return 0;
    case CIKernelOp::Sample:
        return 2;
    case CIKernelOp::Component:
        return 1;
    case CIKernelOp::MulAdd: case CIKernelOp::Select: case CIKernelOp::Pair:
        return 3;
    default:
        return op >= CIKernelOp::Add ? 2 : 1;
    }
}

bool CIKernelOpMakesMask(CIKernelOp op)
{
    switch (op) {
    case CIKernelOp::Less: case CIKernelOp::LessEqual: case CIKernelOp::Equal: case CIKernelOp::NotEqual:
    case CIKernelOp::And: case CIKernelOp::Or: case CIKernelOp::Not:
        return true;
    default:
        return false;
    }
}

const char* CIKernelOpName(CIKernelOp op)
{
    // The names must follow the enum's order; the static_assert checks only that the count
    // matches.
    static const char* const names[] = {
        "const", "uniform", "destX", "destY", "sampleLoad", "samplerInfo", "opaque", "sample", "component",
        "neg", "abs", "floor", "ceil", "sqrt", "sin", "cos", "sin_", "cos_", "atan", "exp", "log", "log2",
        "not", "add", "sub", "mul", "div", "min", "max", "pow", "less", "lessEqual", "equal", "notEqual",
        "and", "or", "mulAdd", "select", "pair",
    };
    static_assert(sizeof names / sizeof names[0] == size_t(CIKernelOp::Count));
    return names[size_t(op)];
}

size_t CIKernelIR::hash(const CIKernelNode& n)
{
    // The hash covers every field that same compares, so equal nodes always land in the same
    // chain.
    uint64_t h = uint64_t(n.op) * 0x9E3779B97F4A7C15ull;
    auto mix = [&](uint64_t v) {
        h = (h ^ v) * 0xBF58476D1CE4E5B9ull;
        h ^= h >> 31;
    };
    mix(n.index);
    mix(std::bit_cast<uint32_t>(n.value));
    mix(n.args[0] | uint64_t(n.args[1]) << 32);
    mix(n.args[2]);
    return size_t(h);
}

bool CIKernelIR::same(const CIKernelNode& a, const CIKernelNode& b)
{
    // Values are compared by their bits. Constants +0 and -0 are therefore distinct nodes, which
    // the Add rule in simplify needs, and masks match exactly.
    return a.op == b.op && a.index == b.index && std::bit_cast<uint32_t>(a.value) == std::bit_cast<uint32_t>(b.value)
        && a.args[0] == b.args[0] && a.args[1] == b.args[1] && a.args[2] == b.args[2];
}

uint32_t CIKernelIR::bits(uint32_t id) const
{
    return std::bit_cast<uint32_t>(m_nodes[id].value);
}

uint32_t CIKernelIR::intern(const CIKernelNode& node)
{
    // The table is grown whenever it would exceed half full, with its size a power of two (64,
    // then doubling) so that hash & mask selects a slot. Old ids are reinserted with linear
    // probing.
    if (m_slots.size() < 2 * (m_nodes.size() + 1)) {
        std::vector<uint32_t> slots(std::max<size_t>(64, m_slots.size() * 2), kEmpty);
        const size_t mask = slots.size() - 1;
        for (uint32_t id : m_slots) {
            if (id == kEmpty)
                continue;
            size_t at = hash(m_nodes[id]) & mask;
            while (slots[at] != kEmpty)
                at = (at + 1) & mask;
            slots[at] = id;
        }
        m_slots.swap(slots);
    }
    const size_t mask = m_slots.size() - 1;
    size_t at = hash(node) & mask;
    // If an equal node is found, its id is returned; otherwise the node is appended and gets the
    // next id.
    while (m_slots[at] != kEmpty) {
        if (same(m_nodes[m_slots[at]], node))
            return m_slots[at];
        at = (at + 1) & mask;
    }
    m_slots[at] = uint32_t(m_nodes.size());
    m_nodes.push_back(node);
    return m_slots[at];
}

uint32_t CIKernelIR::constant(float value)
{
    CIKernelNode n;
    n.op = CIKernelOp::Const;
    n.value = value;
    return intern(n);
}

uint32_t CIKernelIR::mask(bool value)
{
    // True is the all-ones bit pattern read as a float. It is interned by bits like any other
    // constant.
    return constant(std::bit_cast<float>(value ? kTrueBits : 0u));
}

uint32_t CIKernelIR::leaf(CIKernelOp op, uint32_t index)
{
    CIKernelNode n;
    n.op = op;
    n.index = index;
    switch (op) {
    // Values known per render sit at Uniform, DestY sits at Row, and DestX, SampleLoad and Opaque
    // sit at Pixel.
    case CIKernelOp::Uniform: case CIKernelOp::SamplerInfo: n.level = CIKernelLevel::Uniform; break;
    case CIKernelOp::DestY: n.level = CIKernelLevel::Row; break;
    default: n.level = CIKernelLevel::Pixel; break;
    }
    // Opaque skips the table, so two calls never share a node.
    if (op == CIKernelOp::Opaque) { // every opaque value is its own
        n.index = uint32_t(m_nodes.size());
        m_nodes.push_back(n);
        return n.index;
    }
    return intern(n);
}

uint32_t CIKernelIR::sample(uint32_t sampler, uint32_t x, uint32_t y)
{
    CIKernelNode n;
    n.op = CIKernelOp::Sample;
    n.index = sampler;
    n.args[0] = x;
    n.args[1] = y;
    // A sample is never below Row, even when both coordinates are known earlier.
    n.level = std::max({CIKernelLevel::Row, m_nodes[x].level, m_nodes[y].level});
    return intern(n);
}

uint32_t CIKernelIR::component(uint32_t tuple, uint32_t index)
{
    CIKernelNode n;
    n.op = CIKernelOp::Component;
    n.index = index;
    n.args[0] = tuple;
    n.level = m_nodes[tuple].level;
    return intern(n);
}

uint32_t CIKernelIR::simplify(CIKernelOp op, uint32_t a, uint32_t b, uint32_t c)
{
    // Returns an existing or simpler node when an exact rule applies, and kNone otherwise. The
    // rules: double negation, x - 0, multiplying or dividing by 1, min and max of a value with
    // itself, And and Or with constant masks, and Select with a constant or negated condition.
    auto isConst = [&](uint32_t id, float v) {
        return isConstant(id) && bits(id) == std::bit_cast<uint32_t>(v);
    };
    auto isMask = [&](uint32_t id, bool v) { return isConstant(id) && bits(id) == (v ? kTrueBits : 0u); };
    const CIKernelNode& na = m_nodes[a];
    switch (op) {
    case CIKernelOp::Neg:
        if (na.op == CIKernelOp::Neg)
            return na.args[0];
        break;
    case CIKernelOp::Not:
        if (na.op == CIKernelOp::Not)
            return na.args[0];
        break;
    case CIKernelOp::Add: // x + -0 is x for every x (x + 0 is not: -0 + 0 is +0)
        if (isConst(b, -0.0f))
            return a;
        if (isConst(a, -0.0f))
            return b;
        break;
    case CIKernelOp::Sub:
        if (isConst(b, 0.0f))
            return a;
        break;
    case CIKernelOp::Mul:
        if (isConst(b, 1.0f))
            return a;
        if (isConst(a, 1.0f))
            return b;
        break;
    case CIKernelOp::Div:
        if (isConst(b, 1.0f))
            return a;
        break;
    case CIKernelOp::Min: case CIKernelOp::Max:
        if (a == b)
            return a;
        break;
    case CIKernelOp::And:
        if (isMask(a, true) || a == b)
            return b;
        if (isMask(b, true))
            return a;
        if (isMask(a, false))
            return a;
        if (isMask(b, false))
            return b;
        break;
    case CIKernelOp::Or:
        if (isMask(a, false) || a == b)
            return b;
        if (isMask(b, false))
            return a;
        if (isMask(a, true))
            return a;
        if (isMask(b, true))
            return b;
        break;
    case CIKernelOp::Select:
        // A select whose two branches are the same node needs no condition.
        if (isMask(a, true) || b == c)
            return b;
        if (isMask(a, false))
            return c;
        // Select(!m, x, y) becomes Select(m, y, x); it goes back through op so the result is
        // folded and shared again.
        if (na.op == CIKernelOp::Not)
            return this->op(CIKernelOp::Select, na.args[0], c, b);
        // Select(m, true, false) equals m because m is already a mask.
        if (isMask(b, true) && isMask(c, false))
            return a;
        break;
    default:
        break;
    }
    return kNone;
}

uint32_t CIKernelIR::op(CIKernelOp op, uint32_t a, uint32_t b, uint32_t c)
{
    const int arity = CIKernelOpArity(op);
    // Unused operand slots are zeroed so hash and same ignore whatever the caller passed there.
    if (arity < 2)
        b = 0;
    if (arity < 3)
        c = 0;
    // Ordering commutative operands by id makes a + b and b + a intern to the same node.
    if (isCommutative(op) && b < a)
        std::swap(a, b);

    bool allConstant = isConstant(a) && (arity < 2 || isConstant(b)) && (arity < 3 || isConstant(c));
    if (allConstant)
        return constant(CIKernelEvaluate(op, m_nodes[a].value, m_nodes[b].value, m_nodes[c].value));
    uint32_t simpler = simplify(op, a, b, c);
    if (simpler != kNone)
        return simpler;

    CIKernelNode n;
    n.op = op;
    n.args[0] = a;
    n.args[1] = b;
    n.args[2] = c;
    // A result is known as soon as its latest operand is: adding a uniform to DestY gives Row.
    n.level = m_nodes[a].level;
    if (arity >= 2)
        n.level = std::max(n.level, m_nodes[b].level);
    if (arity >= 3)
        n.level = std::max(n.level, m_nodes[c].level);
    return intern(n);
}

void CIKernelIR::prune(std::vector<uint32_t>& roots)
{
    std::vector<uint8_t> live(m_nodes.size(), 0);
    for (uint32_t r : roots)
        live[r] = 1;
    // Because arguments always have lower ids, one walk from the highest id down marks everything
    // the roots reach.
    for (size_t i = m_nodes.size(); i-- > 0;) {
        if (!live[i])
            continue;
        const CIKernelNode& n = m_nodes[i];
        int arity = CIKernelOpArity(n.op);
        for (int k = 0; k < arity; ++k)
            live[n.args[k]] = 1;
    }
    std::vector<uint32_t> renumber(m_nodes.size(), kNone);
    std::vector<CIKernelNode> kept;
    // The forward pass renumbers arguments, which were already kept earlier in the same pass.
    for (size_t i = 0; i < m_nodes.size(); ++i) {
        if (!live[i])
            continue;
        CIKernelNode n = m_nodes[i];
        int arity = CIKernelOpArity(n.op);
        for (int k = 0; k < arity; ++k)
            n.args[k] = renumber[n.args[k]];
        renumber[i] = uint32_t(kept.size());
        kept.push_back(n);
    }
    for (uint32_t& r : roots)
        r = renumber[r];
    m_nodes = std::move(kept);
    // The hash table is dropped along with the old ids.
    m_slots.clear();
}

CIKernelIR CIKernelIR::specialised(const std::vector<std::pair<uint32_t, bool>>& masks, std::vector<uint32_t>& roots) const
{
    CIKernelIR out;
    // map takes old ids to new ids, with the fixed masks mapped first to constant masks.
    std::vector<uint32_t> map(m_nodes.size(), kNone);
    for (const auto& [id, value] : masks)
        map[id] = out.mask(value);
    // Rebuilding each node in id order through the builders lets the fixed masks fold. For
    // example, Select(m, x, y) with m fixed true becomes x's new id.
    for (size_t i = 0; i < m_nodes.size(); ++i) {
        if (map[i] != kNone)
            continue;
        const CIKernelNode& n = m_nodes[i];
        switch (n.op) {
        case CIKernelOp::Const: map[i] = out.constant(n.value); break;
        case CIKernelOp::Uniform: case CIKernelOp::DestX: case CIKernelOp::DestY: case CIKernelOp::SampleLoad:
        case CIKernelOp::SamplerInfo: case CIKernelOp::Opaque:
            map[i] = out.leaf(n.op, n.index);
            break;
        case CIKernelOp::Sample: map[i] = out.sample(n.index, map[n.args[0]], map[n.args[1]]); break;
        case CIKernelOp::Component: map[i] = out.component(map[n.args[0]], n.index); break;
        default: map[i] = out.op(n.op, map[n.args[0]], map[n.args[1]], map[n.args[2]]); break;
        }
    }
    for (uint32_t& r : roots)
        r = map[r];
    // Pruning drops what only the discarded branches used.
    out.prune(roots);
    return out;
}
