#pragma once
// The kernel compiler's intermediate form: a graph of scalar operations in static single
// assignment. Every vector component is its own value and every bool a mask (a float whose bits
// are all ones for true, all zeros for false). Branches have become selects, helper functions are
// inlined. Building the graph folds constants, applies only simplifications that are exact in
// float arithmetic, and shares equal subexpressions. Internal to the kernel compiler.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

enum class CIKernelOp : uint8_t {
    // Leaves.
    Const,       // value
    Uniform,     // index: offset into the row's uniforms
    DestX,       // destCoord().x
    DestY,       // destCoord().y
    SampleLoad,  // tuple: the index-th __sample parameter's r, g, b, a
    SamplerInfo, // index = 10 * sampler + field; fields 0-3 extent (x, y, w, h), 4-9 transform
    Opaque,      // an unknown value (type checking of functions on their own); never executed
    // Tuples and their parts.
    Sample,    // tuple (a = x, b = y): the index-th sampler read at that point
    Component, // a: a tuple; index: which component
    // One operand.
    Neg, Abs, Floor, Ceil, Sqrt, Sin, Cos, SinFast, CosFast, Atan, Exp, Log, Log2, Not,
    // Two operands.
    Add, Sub, Mul, Div, Min, Max, Pow,
    Less, LessEqual, Equal, NotEqual, // masks
    And, Or,                          // of masks
    // Three operands.
    MulAdd, // a * b + c, rounded once
    Select, // a ? b : c, a mask
    // Row code only, never in the graph: two arithmetic operations in one loop, index = the pair
    // (CIKernelPairCode): t = a (op1) b, then t (op2) c or c (op2) t.
    Pair,
    Count
};

// The arithmetic operations that run fused in pairs, and the code of a pair.
inline int CIKernelPairIndex(CIKernelOp op)
{
    switch (op) {
    case CIKernelOp::Add: return 0;
    case CIKernelOp::Sub: return 1;
    case CIKernelOp::Mul: return 2;
    case CIKernelOp::Div: return 3;
    default: return -1;
    }
}
inline int CIKernelPairCode(CIKernelOp first, CIKernelOp second, bool firstIsLeft)
{
    return (CIKernelPairIndex(first) * 4 + CIKernelPairIndex(second)) * 2 + (firstIsLeft ? 0 : 1);
}
constexpr int kCIKernelPairCodes = 32;

int CIKernelOpArity(CIKernelOp op);
bool CIKernelOpMakesMask(CIKernelOp op);
const char* CIKernelOpName(CIKernelOp op);

// Where a value can first be known: once per program, once per set of uniforms (a render), once
// per row, or per pixel.
enum class CIKernelLevel : uint8_t { Constant, Uniform, Row, Pixel };

struct CIKernelNode {
    CIKernelOp op = CIKernelOp::Const;
    CIKernelLevel level = CIKernelLevel::Constant;
    uint32_t index = 0;
    float value = 0.0f;
    uint32_t args[3] = {0, 0, 0};
};

class CIKernelIR {
public:
    static constexpr uint32_t kTrueBits = 0xFFFFFFFFu;

    uint32_t constant(float value);
    uint32_t mask(bool value);
    uint32_t leaf(CIKernelOp op, uint32_t index);
    uint32_t op(CIKernelOp op, uint32_t a, uint32_t b = 0, uint32_t c = 0);
    uint32_t sample(uint32_t sampler, uint32_t x, uint32_t y);
    uint32_t component(uint32_t tuple, uint32_t index);

    const std::vector<CIKernelNode>& nodes() const { return m_nodes; }
    const CIKernelNode& node(uint32_t id) const { return m_nodes[id]; }
    bool isConstant(uint32_t id) const { return m_nodes[id].op == CIKernelOp::Const; }
    // The constant's bits, for masks.
    uint32_t bits(uint32_t id) const;

    // Keeps only the nodes that `roots` reach, in the same order, and renumbers `roots`.
    void prune(std::vector<uint32_t>& roots);

    // A copy in which the given mask nodes are constants, folded and simplified again and pruned
    // to what `roots` (renumbered in place) still need.
    CIKernelIR specialised(const std::vector<std::pair<uint32_t, bool>>& masks, std::vector<uint32_t>& roots) const;

private:
    static size_t hash(const CIKernelNode& n);
    static bool same(const CIKernelNode& a, const CIKernelNode& b);
    uint32_t intern(const CIKernelNode& node);
    uint32_t simplify(CIKernelOp op, uint32_t a, uint32_t b, uint32_t c);

    std::vector<CIKernelNode> m_nodes;
    // Open addressing over node ids (kEmpty where free), at most half full.
    static constexpr uint32_t kEmpty = 0xFFFFFFFFu;
    std::vector<uint32_t> m_slots;
};
