/*
 * Lowers a parsed kernel translation unit into IR, producing one CIKernelLowered for each kernel
 * function. Lowerer first type-checks every function on its own into a throwaway IR, using opaque
 * leaves for parameters and helper results, while recording call edges and counting work. It then
 * rejects recursion and walks each kernel again with its helpers inlined, under a work budget
 * scaled from the checking pass. Control flow is flattened: an if lowers both branches and merges
 * the changed variables with selects, and returns are tracked with lane masks in the function's
 * frame. Variables live on one stack with an undo log so a branch can be rolled back, and inlined
 * helper results are memoised by their argument handles.
 */
#include "coreimage/CIKernelLowering.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace {

using K = CIKernelTokenKind;
using T = CIKernelType;
using Op = CIKernelOp;
using Expr = CIKernelExpr;
using Stmt = CIKernelStmt;

// A typed value during lowering: c holds one IR node handle per component, and unused slots stay
// 0, so the defaulted == compares handles rather than numbers.
struct Value {
    T type = T::Float;
    std::array<uint32_t, 4> c{};
    int sampler = -1; // Sampler values: the kernel's sampler ordinal; -1 when only type checking
    int width() const { return CIKernelTypeWidth(type); }
    bool operator==(const Value&) const = default;
};

// The componentwise float types accepted by arithmetic, swizzles and most built-ins; bool and
// sampler values are excluded.
bool isGen(T t) { return t == T::Float || t == T::Vec2 || t == T::Vec3 || t == T::Vec4; }

// Maps a component count back to its float type; any width other than 1, 2 or 3 gives vec4, so
// callers must pass a count from 1 to 4.
T vecType(int width)
{
    switch (width) {
    case 1: return T::Float;
    case 2: return T::Vec2;
    case 3: return T::Vec3;
    default: return T::Vec4;
    }
}

// Operator spelling for error messages; a compound assignment maps to its bare operator, and the
// callers append the '='.
std::string opText(K op)
{
    switch (op) {
    case K::Plus: case K::PlusAssign: return "+";
    case K::Minus: case K::MinusAssign: return "-";
    case K::Star: case K::StarAssign: return "*";
    case K::Slash: case K::SlashAssign: return "/";
    case K::Bang: return "!";
    case K::Less: return "<";
    case K::Greater: return ">";
    case K::LessEqual: return "<=";
    case K::GreaterEqual: return ">=";
    case K::EqualEqual: return "==";
    case K::NotEqual: return "!=";
    case K::AndAnd: return "&&";
    case K::OrOr: return "||";
    default: return "?";
    }
}

// The plain operator behind a compound assignment; anything other than +=, -= or *= is treated as
// /=, and assignment() calls it only when the operator is not a plain '='.
K arithmeticOf(K assignOp)
{
    switch (assignOp) {
    case K::PlusAssign: return K::Plus;
    case K::MinusAssign: return K::Minus;
    case K::StarAssign: return K::Star;
    default: return K::Slash;
    }
}

// Built-in functions by kind; call() lets a sampler be the first argument of every entry from
// SamplerCoord onward, so the sampler functions must stay at the end of this order.
enum class Builtin {
    // one genType operand, componentwise
    Abs, Floor, Ceil, Fract, Sqrt, InverseSqrt, Sin, Cos, Tan, SinFast, CosFast, Atan, Exp, Log, Exp2,
    Log2, Sign,
    Normalize, Length, Distance, Dot,
    Min, Max, Mod, Pow, Step, Clamp, Mix, SmoothStep, Compare,
    Premultiply, Unpremultiply, SinCos, CosSin,
    DestCoord, SamplerCoord, SamplerTransform, Sample, SamplerExtent, SamplerSize, SamplerOrigin,
};

// Name lookup for the built-ins, built once on first use; declareFunctions also uses it to stop
// user functions from taking these names.
const std::unordered_map<std::string, Builtin>& builtins()
{
    static const std::unordered_map<std::string, Builtin> table = {
        {"abs", Builtin::Abs}, {"floor", Builtin::Floor}, {"ceil", Builtin::Ceil}, {"fract", Builtin::Fract},
        {"sqrt", Builtin::Sqrt}, {"inversesqrt", Builtin::InverseSqrt}, {"sin", Builtin::Sin},
        {"cos", Builtin::Cos}, {"tan", Builtin::Tan}, {"sin_", Builtin::SinFast}, {"cos_", Builtin::CosFast},
        {"atan", Builtin::Atan}, {"exp", Builtin::Exp}, {"log", Builtin::Log}, {"exp2", Builtin::Exp2},
        {"log2", Builtin::Log2}, {"sign", Builtin::Sign}, {"normalize", Builtin::Normalize},
        {"length", Builtin::Length}, {"distance", Builtin::Distance}, {"dot", Builtin::Dot},
        {"min", Builtin::Min}, {"max", Builtin::Max}, {"mod", Builtin::Mod}, {"pow", Builtin::Pow},
        {"step", Builtin::Step}, {"clamp", Builtin::Clamp}, {"mix", Builtin::Mix},
        {"smoothstep", Builtin::SmoothStep}, {"compare", Builtin::Compare},
        {"premultiply", Builtin::Premultiply}, {"unpremultiply", Builtin::Unpremultiply},
        {"sincos", Builtin::SinCos}, {"cossin", Builtin::CosSin}, {"destCoord", Builtin::DestCoord},
        {"samplerCoord", Builtin::SamplerCoord}, {"samplerTransform", Builtin::SamplerTransform},
        {"sample", Builtin::Sample}, {"samplerExtent", Builtin::SamplerExtent},
        {"samplerSize", Builtin::SamplerSize}, {"samplerOrigin", Builtin::SamplerOrigin},
    };
    return table;
}

// Type names that can be called like functions; call() sends them to construct() before built-ins
// or helpers are looked up.
bool isConstructorName(const std::string& name)
{
    return name == "float" || name == "vec2" || name == "vec3" || name == "vec4" || name == "bool";
}

// Statically: does every path through `s` end in a return?
bool alwaysReturns(const Stmt& s)
{
    switch (s.kind) {
    case Stmt::Kind::Return:
        return true;
    case Stmt::Kind::Block:
        // A block returns if any statement in it does, because the statements that follow that one
        // are never reached.
        return std::any_of(s.body.begin(), s.body.end(), [](const auto& c) { return alwaysReturns(*c); });
    case Stmt::Kind::If:
        // An if returns only when it has an else and both arms return; body[1] is null when there
        // is no else.
        return s.body[1] && alwaysReturns(*s.body[0]) && alwaysReturns(*s.body[1]);
    default:
        return false;
    }
}

// Hashes a memo key by folding each 32-bit element into a 64-bit state with xor, then multiply.
struct VectorHash {
    size_t operator()(const std::vector<uint32_t>& v) const
    {
        uint64_t h = 1469598103934665603ull;
        for (uint32_t x : v)
            h = (h ^ x) * 1099511628211ull;
        return size_t(h);
    }
};

// Walks the syntax tree once per function and emits IR through m_ir; one instance does both the
// checking pass and the inlining pass, switched by m_inline.
class Lowerer {
public:
    explicit Lowerer(const CIKernelTranslationUnit& unit) : m_unit(unit) {}

    std::vector<CIKernelLowered> run()
    {
        // The name-to-overloads table must exist before any body is walked, so calls met during
        // checking can be resolved.
        declareFunctions();

        // Check every function once on its own (calls give values of the callee's result type),
        // recording who calls whom; then refuse recursion; then build each kernel for real.
        m_calls.resize(m_unit.functions.size());
        for (size_t i = 0; i < m_unit.functions.size(); ++i) {
            // Checking emits into a throwaway IR, so nothing from this pass reaches the output.
            CIKernelIR scratch;
            m_ir = &scratch;
            m_inline = false;
            m_current = i;
            const auto& fn = m_unit.functions[i];
            std::vector<Value> args;
            for (const auto& p : fn.params)
                args.push_back(opaque(p.type == T::Sample ? T::Vec4 : p.type));
            // The whole body is walked even though its result is discarded; this catches type
            // errors and records call edges.
            callBody(i, args);
            // Rejects a function with a path that falls off its end, using the static rule in
            // alwaysReturns; type errors in the body are reported before this.
            if (!alwaysReturns(*fn.body))
                fail(fn.closePos, "not every path of '" + fn.name + "' returns a value");
        }
        // Must run before inlining, so that a cycle is reported as recursion rather than as the
        // inline depth limit.
        refuseRecursion();

        // m_work now holds the steps of the whole checking pass. Inlining may take kInlineGrowth
        // times that, but never less than kMinInlinedWork; with 300 checked steps, the budget is
        // the larger of kMinInlinedWork and 300 * kInlineGrowth.
        m_workLimit = std::max(CIKernelLowering::kMinInlinedWork, CIKernelLowering::kInlineGrowth * m_work);
        // Reset so that the budget counts only the kernels built below, all of them together,
        // since m_work is not reset per kernel.
        m_work = 0;
        std::vector<CIKernelLowered> out;
        for (size_t i = 0; i < m_unit.functions.size(); ++i) {
            if (m_unit.functions[i].isKernel)
                out.push_back(lowerKernel(i));
        }
        // Helpers alone produce nothing, so a unit without a kernel is an error, reported at the
        // start of the text.
        if (out.empty())
            fail({1, 1}, "the text declares no kernel function (expected 'kernel vec4 name(...) { ... }')");
        return out;
    }

private:
    // A slot on the variable stack m_vars; its value is replaced through assign, which logs the
    // old value for undo.
    struct Variable {
        std::string name;
        Value value;
        bool isConst = false;
    };
    // Per-call state: varBase hides the caller's variables from lookup, and the two masks are IR
    // nodes that ifStatement and returnStatement combine to decide which lanes a return writes.
    struct Frame {
        size_t function = 0;
        size_t varBase = 0;
        uint32_t active = 0;   // mask: lanes on the branch being lowered
        uint32_t returned = 0; // mask: lanes that have returned
        // Starts as the zero of the return type; each return selects into it for the live lanes.
        Value result;
    };
    // A call edge recorded during checking, holding the callee and the call's position for the
    // recursion error.
    struct Call {
        size_t callee;
        CIKernelSourcePos pos;
    };

    // Every error leaves through this throw, carrying the source position to report.
    [[noreturn]] static void fail(CIKernelSourcePos pos, const std::string& message)
    {
        throw CIKernelSourceError{pos, message};
    }

    // Counts one statement or expression. The limit is unbounded during checking and set in run()
    // before inlining, so this error can only arise once helpers are expanded.
    void step(CIKernelSourcePos pos)
    {
        if (++m_work > m_workLimit)
            fail(pos, "the kernel is too large: with its helper functions inlined it exceeds "
                          + std::to_string(m_workLimit) + " operations");
    }

    // ---- declarations ----

    static std::string signature(const std::vector<T>& types)
    {
        // Formats types as '(float, vec2)' for overload error messages.
        std::string s = "(";
        for (size_t i = 0; i < types.size(); ++i)
            s += std::string(i ? ", " : "") + CIKernelTypeName(types[i]);
        return s + ")";
    }

    // Validates each declaration and files its index under its name in m_functions, in source
    // order.
    void declareFunctions()
    {
        for (size_t i = 0; i < m_unit.functions.size(); ++i) {
            const auto& fn = m_unit.functions[i];
            // call() resolves built-in names before helpers, so a definition with a built-in's
            // name could never be reached.
            if (builtins().count(fn.name))
                fail(fn.pos, "'" + fn.name + "' is a built-in function and cannot be defined again");
            if (fn.returnType == T::Sampler || fn.returnType == T::Sample)
                fail(fn.pos, std::string("a function cannot return ") + CIKernelTypeName(fn.returnType));

            size_t samples = 0;
            bool hasSampler = false;
            std::unordered_set<std::string> names;
            for (const auto& p : fn.params) {
                // insert reports false for a name that is already in the set.
                if (!names.insert(p.name).second)
                    fail(p.pos, "the parameter '" + p.name + "' is declared twice");
                if (p.type == T::Sample && !fn.isKernel)
                    fail(p.pos, "__sample is only allowed as a parameter of a kernel function");
                // The bool adds as 0 or 1, counting the __sample parameters.
                samples += p.type == T::Sample;
                hasSampler |= p.type == T::Sampler;
            }
            if (fn.isKernel) {
                // A vec2 result marks a warp kernel, which reads no images; any other kernel must
                // return a vec4 colour.
                if (fn.returnType == T::Vec2 && hasSampler)
                    fail(fn.pos, "a kernel returning vec2 is a warp kernel and takes no samplers");
                if (fn.returnType == T::Vec2 && samples)
                    fail(fn.pos, "a kernel returning vec2 is a warp kernel and takes no __sample parameters");
                if (fn.returnType != T::Vec2 && fn.returnType != T::Vec4)
                    fail(fn.pos, std::string("a kernel must return vec4 (a colour) or vec2 (a warp kernel's point), not ")
                                     + CIKernelTypeName(fn.returnType));
                if (samples > CIKernelLowering::kMaxSampleParameters)
                    fail(fn.pos, "a kernel takes at most " + std::to_string(CIKernelLowering::kMaxSampleParameters)
                                     + " __sample parameters");
            }

            // Creates the overload list on first sight. A kernel may share its name with nothing,
            // while helpers may share a name if their parameter types differ, such as f(float) and
            // f(vec2).
            auto& same = m_functions[fn.name];
            for (size_t other : same) {
                const auto& o = m_unit.functions[other];
                if (fn.isKernel || o.isKernel)
                    fail(fn.pos, "a function named '" + fn.name + "' is already defined at line "
                                     + std::to_string(o.pos.line));
                // Only parameter types count, so two overloads that differ in return type alone
                // are rejected.
                if (paramTypes(o) == paramTypes(fn))
                    fail(fn.pos, "'" + fn.name + signature(paramTypes(fn)) + "' is already defined at line "
                                     + std::to_string(o.pos.line));
            }
            same.push_back(i);
        }
    }

    static std::vector<T> paramTypes(const CIKernelFunctionDecl& fn)
    {
        std::vector<T> types;
        for (const auto& p : fn.params)
            types.push_back(p.type);
        return types;
    }

    // Runs after checking, when m_calls holds every helper call of every function.
    void refuseRecursion()
    {
        // Iterative depth-first search: a call to a function still on the path closes a cycle.
        const size_t n = m_unit.functions.size();
        std::vector<uint8_t> state(n, 0); // 0 new, 1 on the path, 2 done
        std::vector<std::pair<size_t, size_t>> stack; // function, next call to follow
        for (size_t root = 0; root < n; ++root) {
            // Functions already finished from an earlier root are skipped, so each function is
            // expanded once.
            if (state[root])
                continue;
            stack.push_back({root, 0});
            state[root] = 1;
            while (!stack.empty()) {
                auto& [fn, next] = stack.back();
                if (next == m_calls[fn].size()) {
                    state[fn] = 2;
                    stack.pop_back();
                    continue;
                }
                // next is advanced before anything is pushed, because push_back may move the stack
                // and invalidate the fn and next references.
                const Call& call = m_calls[fn][next++];
                // A callee still on the path means the path leads back to it; this includes a
                // function that calls itself directly.
                if (state[call.callee] == 1)
                    fail(call.pos, "recursive call of '" + m_unit.functions[call.callee].name
                                       + "' (recursion is not supported in kernels)");
                if (state[call.callee] == 0) {
                    state[call.callee] = 1;
                    stack.push_back({call.callee, 0});
                }
            }
        }
    }

    // Builds one kernel: maps each parameter to IR inputs, inlines the body through callBody, and
    // keeps the result components as outputs.
    CIKernelLowered lowerKernel(size_t index)
    {
        const auto& fn = m_unit.functions[index];
        CIKernelLowered out;
        out.name = fn.name;
        m_ir = &out.ir;
        m_inline = true;
        // Memo keys hold node handles of one IR, so entries left from another kernel must not be
        // reused.
        m_memo.clear();

        std::vector<Value> args;
        // Uniform slots and sample ordinals are numbered across the parameter list in order; for
        // example, (float a, vec3 b, bool c) uses uniform 0 for a, 1 to 3 for b and 4 for c.
        uint32_t uniform = 0, sampleOrdinal = 0;
        int samplerOrdinal = 0;
        bool hasSample = false, hasSampler = false;
        for (const auto& p : fn.params) {
            Value v;
            v.type = p.type == T::Sample ? T::Vec4 : p.type;
            CIKernelParamType paramType = CIKernelParamType::Float;
            switch (p.type) {
            case T::Sample: {
                // One load per __sample parameter; its four components become the vec4 the body
                // sees.
                uint32_t tuple = m_ir->leaf(Op::SampleLoad, sampleOrdinal++);
                for (uint32_t k = 0; k < 4; ++k)
                    v.c[k] = m_ir->component(tuple, k);
                paramType = CIKernelParamType::Sample;
                hasSample = true;
                break;
            }
            case T::Sampler:
                // A sampler carries only an ordinal; sample() and the sampler queries turn it into
                // IR where they are called.
                v.sampler = samplerOrdinal++;
                paramType = CIKernelParamType::Sampler;
                hasSampler = true;
                break;
            case T::Bool:
                // A bool parameter is stored as a float uniform and is true wherever that uniform
                // differs from 0.
                v.c[0] = m_ir->op(Op::NotEqual, m_ir->leaf(Op::Uniform, uniform++), m_ir->constant(0.0f));
                paramType = CIKernelParamType::Bool;
                break;
            default: {
                int w = CIKernelTypeWidth(p.type);
                for (int k = 0; k < w; ++k)
                    v.c[k] = m_ir->leaf(Op::Uniform, uniform++);
                paramType = w == 1 ? CIKernelParamType::Float
                    : w == 2       ? CIKernelParamType::Vec2
                    : w == 3       ? CIKernelParamType::Vec3
                                   : CIKernelParamType::Vec4;
                break;
            }
            }
            out.params.push_back({p.name, paramType});
            args.push_back(v);
        }
        // The kind follows from the signature: a vec2 result means warp; a vec4 kernel with
        // __sample parameters and no sampler is a colour kernel; anything else is general.
        if (fn.returnType == T::Vec2)
            out.kind = CIKernelKind::Warp;
        else
            out.kind = hasSample && !hasSampler ? CIKernelKind::Color : CIKernelKind::General;

        Value result = callBody(index, args);
        for (int k = 0; k < result.width(); ++k)
            out.outputs.push_back(result.c[k]);
        // Pruning waits until every output node is known, because the outputs are what the IR is
        // pruned against.
        out.ir.prune(out.outputs);
        return out;
    }

    // ---- values ----

    uint32_t k(float v) { return m_ir->constant(v); }
    // Operand slots left unused default to 0.
    uint32_t op(Op o, uint32_t a, uint32_t b = 0, uint32_t c = 0) { return m_ir->op(o, a, b, c); }

    // A value of unknown content, used for parameters and helper results while checking, and for
    // sampler reads when there is no sampler ordinal.
    Value opaque(T type)
    {
        Value v;
        v.type = type;
        for (int i = 0; i < v.width(); ++i)
            v.c[i] = m_ir->leaf(Op::Opaque, 0);
        return v;
    }

    // The default value of a type, with one shared constant node for all components; bools use the
    // false mask.
    Value zero(T type)
    {
        Value v;
        v.type = type;
        uint32_t z = type == T::Bool ? m_ir->mask(false) : k(0.0f);
        for (int i = 0; i < v.width(); ++i)
            v.c[i] = z;
        return v;
    }

    // Reads component i, repeating a float's single component so that a scalar can pair with a
    // vector of any width.
    static uint32_t comp(const Value& v, int i) { return v.c[v.type == T::Float ? 0 : i]; }

    template <class F>
    Value map(T type, F&& f)
    {
        // Builds a value of the given type by computing each of its components with f(index).
        Value v;
        v.type = type;
        for (int i = 0; i < v.width(); ++i)
            v.c[i] = f(i);
        return v;
    }

    // Turns a bool mask into 1.0 or 0.0; used when a bool feeds a float or vector constructor.
    uint32_t boolToFloat(uint32_t m) { return op(Op::Select, m, k(1.0f), k(0.0f)); }

    // ---- variables and scopes ----

    void pushScope() { m_scopes.push_back(m_vars.size()); }
    // Removes the variables declared since the matching pushScope and uncovers any outer variable
    // of the same name they shadowed.
    void popScope()
    {
        size_t base = m_scopes.back();
        m_scopes.pop_back();
        while (m_vars.size() > base) {
            auto it = m_names.find(m_vars.back().name);
            it->second.pop_back();
            if (it->second.empty())
                m_names.erase(it);
            m_vars.pop_back();
        }
    }

    // The variable visible under `name` in the current function, or -1.
    long lookup(const std::string& name) const
    {
        auto it = m_names.find(name);
        if (it == m_names.end())
            return -1;
        size_t index = it->second.back();
        // Only the innermost binding is checked; an index below varBase belongs to a caller, so a
        // helper cannot see its caller's variables.
        return index >= m_frames.back().varBase ? long(index) : -1;
    }

    // A name may shadow one from an outer scope but not one in the current scope. Parameters share
    // the body's top scope, so a top-level declaration that reuses a parameter name fails.
    void declare(const std::string& name, CIKernelSourcePos pos, Value value, bool isConst)
    {
        long existing = lookup(name);
        if (existing >= 0 && size_t(existing) >= m_scopes.back())
            fail(pos, "'" + name + "' is already declared in this scope");
        m_names[name].push_back(m_vars.size());
        m_vars.push_back({name, std::move(value), isConst});
    }

    void assign(size_t index, const Value& value)
    {
        // The old value goes on the undo log so that ifStatement can roll a branch back and find
        // which variables it changed.
        m_undo.push_back({index, m_vars[index].value});
        m_vars[index].value = value;
    }

    void undoTo(size_t mark)
    {
        while (m_undo.size() > mark) {
            auto& [index, old] = m_undo.back();
            // An entry for a variable that popScope has already removed has no slot to restore, so
            // it is just discarded.
            if (index < m_vars.size())
                m_vars[index].value = old;
            m_undo.pop_back();
        }
    }

    // Variables declared before `varLimit` that were assigned since `mark`, with their values now.
    std::vector<std::pair<size_t, Value>> changedSince(size_t mark, size_t varLimit)
    {
        std::vector<std::pair<size_t, Value>> out;
        std::unordered_set<size_t> seen;
        for (size_t i = mark; i < m_undo.size(); ++i) {
            size_t index = m_undo[i].first;
            // Each variable is listed once, from its first log entry, with its value at the end of
            // the branch; indices at or past varLimit were declared inside the branch and vanish
            // with it.
            if (index < varLimit && seen.insert(index).second)
                out.push_back({index, m_vars[index].value});
        }
        return out;
    }

    // ---- functions ----

    Value callBody(size_t index, const std::vector<Value>& args)
    {
        const auto& fn = m_unit.functions[index];
        Frame frame;
        frame.function = index;
        frame.varBase = m_vars.size();
        frame.active = m_ir->mask(true);
        frame.returned = m_ir->mask(false);
        // Starting from zero keeps unreturned lanes defined; a __sample return type is read as
        // vec4, as in returnStatement.
        frame.result = zero(fn.returnType == T::Sample ? T::Vec4 : fn.returnType);
        m_frames.push_back(frame);
        pushScope();
        for (size_t i = 0; i < fn.params.size(); ++i)
            declare(fn.params[i].name, fn.params[i].pos, args[i], false);
        // The body's statements run directly in the parameter scope, not as a nested block.
        for (const auto& s : fn.body->body)
            statement(*s);
        popScope();
        Value result = m_frames.back().result;
        m_frames.pop_back();
        return result;
    }

    // During checking it only records the call edge and returns an opaque result; during inlining
    // it expands the body, or reuses an earlier expansion with the same arguments.
    Value callHelper(size_t index, const std::vector<Value>& args, const Expr& call)
    {
        const auto& fn = m_unit.functions[index];
        if (!m_inline) {
            m_calls[m_current].push_back({index, call.pos});
            return opaque(fn.returnType);
        }
        // Each nested inline call adds a frame, so the frame count bounds the inlining depth.
        if (m_frames.size() > size_t(CIKernelLowering::kMaxInlineDepth))
            fail(call.pos, "helper functions call each other too deeply (more than "
                               + std::to_string(CIKernelLowering::kMaxInlineDepth) + " levels)");
        // Helpers have no side effects: the same call with the same values gives the same result.
        std::vector<uint32_t> key{uint32_t(index)};
        // The key is the function index, then for each argument its sampler ordinal and component
        // handles. For example, f(vec2) with handles 7 and 9 and no sampler gives {f, 4294967295,
        // 7, 9}, since -1 wraps to that value.
        for (const auto& a : args) {
            key.push_back(uint32_t(a.sampler));
            key.insert(key.end(), a.c.begin(), a.c.begin() + a.width());
        }
        auto it = m_memo.find(key);
        if (it != m_memo.end())
            return it->second;
        Value result = callBody(index, args);
        m_memo.emplace(std::move(key), result);
        return result;
    }

    // ---- statements ----

    void statement(const Stmt& s)
    {
        // Every statement counts toward the work budget, including those in inlined helpers, each
        // time they are expanded.
        step(s.pos);
        switch (s.kind) {
        case Stmt::Kind::Empty:
            return;
        case Stmt::Kind::Block:
            // A block opens its own scope, so its declarations end with it.
            pushScope();
            for (const auto& c : s.body)
                statement(*c);
            popScope();
            return;
        case Stmt::Kind::Declaration:
            declaration(s);
            return;
        case Stmt::Kind::Expression:
            expression(*s.value);
            return;
        case Stmt::Kind::Assignment:
            assignment(s);
            return;
        case Stmt::Kind::If:
            ifStatement(s);
            return;
        case Stmt::Kind::Return:
            returnStatement(s);
            return;
        }
    }

    void declaration(const Stmt& s)
    {
        // Sampler and __sample values exist only as kernel parameters.
        if (s.type == T::Sampler || s.type == T::Sample)
            fail(s.pos, std::string("a variable cannot be of type ") + CIKernelTypeName(s.type)
                            + " (only a kernel's parameters can)");
        // Declarators are handled in order, so a later initializer can use an earlier name from
        // the same declaration, as in 'float a = 1.0, b = a;'.
        for (const auto& d : s.declarators) {
            Value v;
            if (d.initializer) {
                v = expression(*d.initializer);
                // Types must match exactly with no implicit conversion, so 'float x = true;'
                // fails.
                if (v.type != s.type)
                    fail(d.initializer->start, std::string("cannot initialise ") + CIKernelTypeName(s.type) + " '"
                                                 + d.name + "' with a " + CIKernelTypeName(v.type));
            } else {
                if (s.isConst)
                    fail(d.pos, "the constant '" + d.name + "' needs a value");
                v = zero(s.type); // the language leaves it undefined; zero keeps renders reproducible
            }
            declare(d.name, d.pos, v, s.isConst);
        }
    }

    // Lowers '=' and the compound assignments to a variable or to a chain of swizzles on one,
    // writing the picked components back into a copy of the whole variable.
    void assignment(const Stmt& s)
    {
        std::vector<const Expr*> swizzles;
        const Expr* at = s.target.get();
        // Collects the swizzles from outermost to innermost until the variable is reached; the
        // target v.zyx.y gives [.y, .zyx] and then v.
        while (at->kind == Expr::Kind::Swizzle) {
            swizzles.push_back(at);
            at = at->operands[0].get();
        }
        long index = lookup(at->name);
        if (index < 0)
            unknownIdentifier(*at);
        const Variable& var = m_vars[size_t(index)];
        if (var.isConst)
            fail(at->pos, "'" + var.name + "' is a constant and cannot be assigned");
        if (var.value.type == T::Sampler)
            fail(at->pos, "the sampler '" + var.name + "' cannot be assigned");

        // comps maps each picked position to a component index of the variable, and each swizzle,
        // innermost first, picks from the previous list. For a vec4, v.zyx.y goes from {0,1,2,3}
        // to {2,1,0} after .zyx, then to {1} after .y, so only v.y is written.
        std::vector<int> comps;
        for (int i = 0; i < var.value.width(); ++i)
            comps.push_back(i);
        T type = var.value.type;
        for (auto it = swizzles.rbegin(); it != swizzles.rend(); ++it) {
            std::vector<int> picked = swizzleIndices(**it, type);
            std::vector<int> next;
            for (int p : picked)
                next.push_back(comps[size_t(p)]);
            comps = next;
            type = vecType(int(comps.size()));
        }
        // A repeated component would make the written value ambiguous, so 'v.xx = ...' fails.
        for (size_t i = 0; i < comps.size(); ++i) {
            for (size_t j = 0; j < i; ++j) {
                if (comps[i] == comps[j])
                    fail(swizzles.front()->pos, "an assigned swizzle cannot name a component twice");
            }
        }

        // current is the target's present value, needed as the left operand of a compound
        // operator.
        Value current;
        current.type = type;
        for (size_t i = 0; i < comps.size(); ++i)
            current.c[i] = var.value.c[size_t(comps[i])];

        Value rhs = expression(*s.value);
        Value result;
        if (s.assignOp == K::Assign) {
            if (rhs.type != type)
                fail(s.value->start, std::string("cannot assign a ") + CIKernelTypeName(rhs.type) + " to a "
                                       + CIKernelTypeName(type));
            result = rhs;
        } else {
            // The compound result must keep the target's type: vec2 += float works, but float +=
            // vec2 gives a vec2 and fails.
            result = arithmetic(arithmeticOf(s.assignOp), current, rhs, s.pos);
            if (result.type != type)
                fail(s.pos, "cannot apply '" + opText(s.assignOp) + "=' to a " + CIKernelTypeName(type) + " and a "
                                + CIKernelTypeName(rhs.type));
        }
        // Unpicked components keep their handles, so the whole variable is reassigned in one
        // logged step.
        Value updated = var.value;
        for (size_t i = 0; i < comps.size(); ++i)
            updated.c[size_t(comps[i])] = result.c[i];
        assign(size_t(index), updated);
    }

    // Lowers an if without branching: both arms are lowered under their masks and rolled back, and
    // each outer variable that either arm changed is set to a per-component select on the
    // condition.
    void ifStatement(const Stmt& s)
    {
        Value cond = expression(*s.value);
        if (cond.type != T::Bool)
            fail(s.value->start, std::string("the condition must be a bool, not a ") + CIKernelTypeName(cond.type));
        const uint32_t m = cond.c[0];
        const uint32_t outer = m_frames.back().active;
        // Variables below varLimit existed before the if; those declared inside an arm are scoped
        // to it and are not merged.
        const size_t varLimit = m_vars.size();
        const size_t mark = m_undo.size();

        // Both branches are lowered; each variable they change becomes a select on the condition.
        m_frames.back().active = op(Op::And, outer, m);
        pushScope();
        statement(*s.body[0]);
        popScope();
        auto thenValues = changedSince(mark, varLimit);
        // Rolling back makes the else arm start from the values held before the if.
        undoTo(mark);

        // Lanes that were active and fail the condition run the else arm; returns there are masked
        // by this.
        m_frames.back().active = op(Op::And, outer, op(Op::Not, m));
        if (s.body[1]) {
            pushScope();
            statement(*s.body[1]);
            popScope();
        }
        auto elseValues = changedSince(mark, varLimit);
        undoTo(mark);
        // Restoring the outer mask before the merge keeps later statements and returns under the
        // mask that held before the if.
        m_frames.back().active = outer;

        std::unordered_map<size_t, Value> elseByIndex(elseValues.begin(), elseValues.end());
        auto merge = [&](size_t index, const Value& thenValue, const Value& elseValue) {
            Value merged = thenValue;
            for (int i = 0; i < merged.width(); ++i)
                merged.c[size_t(i)] = op(Op::Select, m, thenValue.c[size_t(i)], elseValue.c[size_t(i)]);
            assign(index, merged);
        };
        // A variable changed in the then arm takes its else value from the else arm if it changed
        // there, and otherwise from before the if; matched entries are erased so the next loop
        // sees only else-only changes.
        for (const auto& [index, thenValue] : thenValues) {
            auto e = elseByIndex.find(index);
            Value elseValue = e == elseByIndex.end() ? m_vars[index].value : e->second;
            if (e != elseByIndex.end())
                elseByIndex.erase(e);
            merge(index, thenValue, elseValue);
        }
        // Variables changed only in the else arm select between their value before the if and the
        // else value.
        for (const auto& [index, elseValue] : elseValues) {
            if (elseByIndex.count(index))
                merge(index, m_vars[index].value, elseValue);
        }
    }

    // Writes the returned value into the frame's result only for lanes that are active and have
    // not yet returned, then marks the active lanes as returned, so a later return cannot
    // overwrite an earlier one.
    void returnStatement(const Stmt& s)
    {
        const auto& fn = m_unit.functions[m_frames.back().function];
        T expected = fn.returnType == T::Sample ? T::Vec4 : fn.returnType;
        // A bare 'return;' is rejected, because every function here returns a value.
        if (!s.value)
            fail(s.pos, "'" + fn.name + "' must return a " + CIKernelTypeName(expected));
        Value v = expression(*s.value);
        if (v.type != expected)
            fail(s.value->start, "'" + fn.name + "' returns a " + CIKernelTypeName(expected) + ", not a "
                                   + CIKernelTypeName(v.type));
        Frame& f = m_frames.back();
        // Trace of 'if (a) return p; return q;': the first return gives result select(a, p, 0) and
        // returned a; the second has live = !a, giving select(!a, q, select(a, p, 0)).
        uint32_t live = op(Op::And, f.active, op(Op::Not, f.returned));
        for (int i = 0; i < v.width(); ++i)
            f.result.c[size_t(i)] = op(Op::Select, live, v.c[size_t(i)], f.result.c[size_t(i)]);
        f.returned = op(Op::Or, f.returned, f.active);
    }

    // ---- expressions ----

    [[noreturn]] void unknownIdentifier(const Expr& e)
    {
        // A bare function name gets a more helpful message than an unknown identifier.
        if (m_functions.count(e.name) || builtins().count(e.name))
            fail(e.pos, "'" + e.name + "' is a function; call it with '(...)'");
        fail(e.pos, "unknown identifier '" + e.name + "'");
    }

    Value expression(const Expr& e)
    {
        // Expressions also count toward the work budget.
        step(e.pos);
        switch (e.kind) {
        case Expr::Kind::Number: {
            Value v;
            // A literal becomes a constant node, and Value's default type makes it a float.
            v.c[0] = k(e.number);
            return v;
        }
        case Expr::Kind::Boolean: {
            Value v;
            v.type = T::Bool;
            v.c[0] = m_ir->mask(e.boolean);
            return v;
        }
        case Expr::Kind::Identifier: {
            long index = lookup(e.name);
            if (index < 0)
                unknownIdentifier(e);
            // Reading a variable yields its current handles; no load is emitted.
            return m_vars[size_t(index)].value;
        }
        case Expr::Kind::Unary:
            return unary(e);
        case Expr::Kind::Binary:
            return binary(e);
        case Expr::Kind::Conditional:
            return conditional(e);
        case Expr::Kind::Swizzle: {
            // Reading a swizzle just picks handles, and repeated letters are allowed here, as in
            // v.xxy.
            Value v = expression(*e.operands[0]);
            std::vector<int> picked = swizzleIndices(e, v.type);
            Value out;
            out.type = vecType(int(picked.size()));
            for (size_t i = 0; i < picked.size(); ++i)
                out.c[i] = v.c[size_t(picked[i])];
            return out;
        }
        case Expr::Kind::Call:
            return call(e);
        }
        fail(e.pos, "unexpected expression");
    }

    // The component indices that `e`'s letters pick from a value of `type`.
    std::vector<int> swizzleIndices(const Expr& e, T type)
    {
        // Letters are looked up in three sets; a swizzle must use one set and only components the
        // type has, so on a vec2 .rg works while .z and .xg fail.
        if (!isGen(type))
            fail(e.pos, std::string("a ") + CIKernelTypeName(type) + " has no components to pick with '." + e.name + "'");
        static const char* const sets[] = {"xyzw", "rgba", "stpq"};
        if (e.name.size() > 4)
            fail(e.pos, "'." + e.name + "' picks more than 4 components");
        int set = -1;
        std::vector<int> out;
        for (char ch : e.name) {
            int found = -1, foundSet = -1;
            for (int s = 0; s < 3 && found < 0; ++s) {
                // ch is tested too, because strchr finds the terminator when given a null
                // character, which would otherwise match index 4.
                if (const char* p = std::strchr(sets[s], ch); p && ch) {
                    found = int(p - sets[s]);
                    foundSet = s;
                }
            }
            if (found < 0)
                fail(e.pos, std::string("a ") + CIKernelTypeName(type) + " has no component '" + ch + "' (in '." + e.name + "')");
            if (set >= 0 && foundSet != set)
                fail(e.pos, "'." + e.name + "' mixes component names of different sets (xyzw, rgba, stpq)");
            set = foundSet;
            if (found >= CIKernelTypeWidth(type))
                fail(e.pos, std::string("a ") + CIKernelTypeName(type) + " has no component '" + ch + "' (in '." + e.name + "')");
            out.push_back(found);
        }
        return out;
    }

    // '!' flips a bool mask, unary minus negates each component, and unary plus returns the
    // operand unchanged.
    Value unary(const Expr& e)
    {
        Value v = expression(*e.operands[0]);
        if (e.op == K::Bang) {
            if (v.type != T::Bool)
                fail(e.pos, std::string("'!' needs a bool, not a ") + CIKernelTypeName(v.type));
            v.c[0] = op(Op::Not, v.c[0]);
            return v;
        }
        if (!isGen(v.type))
            fail(e.pos, "cannot apply unary '" + opText(e.op) + "' to a " + CIKernelTypeName(v.type));
        if (e.op == K::Minus)
            return map(v.type, [&](int i) { return op(Op::Neg, v.c[size_t(i)]); });
        return v;
    }

    Value arithmetic(K o, const Value& l, const Value& r, CIKernelSourcePos pos)
    {
        // Operand types must match, or one side may be a float that is repeated across the other's
        // components; the result takes the vector type. vec3 * float works, while vec2 + vec3
        // fails.
        if (!isGen(l.type) || !isGen(r.type) || (l.type != r.type && l.type != T::Float && r.type != T::Float))
            fail(pos, "cannot apply '" + opText(o) + "' to a " + CIKernelTypeName(l.type) + " and a "
                          + CIKernelTypeName(r.type));
        T type = l.type == T::Float ? r.type : l.type;
        // Only +, -, * and / reach this point, so anything else is treated as division.
        Op code = o == K::Plus ? Op::Add : o == K::Minus ? Op::Sub : o == K::Star ? Op::Mul : Op::Div;
        return map(type, [&](int i) { return op(code, comp(l, i), comp(r, i)); });
    }

    Value boolean(uint32_t m)
    {
        Value v;
        v.type = T::Bool;
        v.c[0] = m;
        return v;
    }

    // Both operands are lowered before the operator is checked, so errors inside them come first;
    // && and || lower both sides, with no short circuit.
    Value binary(const Expr& e)
    {
        Value l = expression(*e.operands[0]);
        Value r = expression(*e.operands[1]);
        auto mismatch = [&](const char* wants) {
            fail(e.pos, "cannot apply '" + opText(e.op) + "' to a " + CIKernelTypeName(l.type) + " and a "
                            + CIKernelTypeName(r.type) + wants);
        };
        switch (e.op) {
        case K::Plus: case K::Minus: case K::Star: case K::Slash:
            return arithmetic(e.op, l, r, e.pos);
        case K::Less: case K::Greater: case K::LessEqual: case K::GreaterEqual:
            if (l.type != T::Float || r.type != T::Float)
                mismatch(" (it compares floats; use step() or compare() for vectors)");
            switch (e.op) {
            case K::Less: return boolean(op(Op::Less, l.c[0], r.c[0]));
            // a > b is lowered as b < a, and a >= b as b <= a, so only Less and LessEqual are
            // emitted.
            case K::Greater: return boolean(op(Op::Less, r.c[0], l.c[0]));
            case K::LessEqual: return boolean(op(Op::LessEqual, l.c[0], r.c[0]));
            default: return boolean(op(Op::LessEqual, r.c[0], l.c[0]));
            }
        case K::EqualEqual: case K::NotEqual: {
            if (l.type != r.type || l.type == T::Sampler)
                mismatch("");
            const bool equal = e.op == K::EqualEqual;
            if (l.type == T::Bool) {
                uint32_t a = l.c[0], b = r.c[0];
                // Two bools are equal where both are true or both are false.
                uint32_t same = op(Op::Or, op(Op::And, a, b), op(Op::And, op(Op::Not, a), op(Op::Not, b)));
                return boolean(equal ? same : op(Op::Not, same));
            }
            // Vectors compare component by component: == holds only if every component is equal,
            // and != holds if any component differs.
            uint32_t acc = op(equal ? Op::Equal : Op::NotEqual, l.c[0], r.c[0]);
            for (int i = 1; i < l.width(); ++i)
                acc = op(equal ? Op::And : Op::Or, acc, op(equal ? Op::Equal : Op::NotEqual, l.c[size_t(i)], r.c[size_t(i)]));
            return boolean(acc);
        }
        case K::AndAnd: case K::OrOr:
            if (l.type != T::Bool || r.type != T::Bool)
                mismatch(" (it needs two bools)");
            return boolean(op(e.op == K::AndAnd ? Op::And : Op::Or, l.c[0], r.c[0]));
        default:
            fail(e.pos, "unexpected operator");
        }
    }

    Value conditional(const Expr& e)
    {
        // Both sides are always lowered and merged with a select, so '?:' costs both arms.
        Value c = expression(*e.operands[0]);
        if (c.type != T::Bool)
            fail(e.operands[0]->start, std::string("the condition of '?:' must be a bool, not a ") + CIKernelTypeName(c.type));
        Value a = expression(*e.operands[1]);
        Value b = expression(*e.operands[2]);
        if (a.type == T::Sampler || b.type == T::Sampler)
            fail(e.pos, "'?:' cannot choose between samplers");
        if (a.type != b.type)
            fail(e.pos, std::string("the two sides of '?:' differ: ") + CIKernelTypeName(a.type) + " and "
                            + CIKernelTypeName(b.type));
        return map(a.type, [&](int i) { return op(Op::Select, c.c[0], a.c[size_t(i)], b.c[size_t(i)]); });
    }

    std::string argumentList(const std::vector<Value>& args)
    {
        std::vector<T> types;
        for (const auto& a : args)
            types.push_back(a.type);
        return signature(types);
    }

    Value call(const Expr& e)
    {
        // Arguments are lowered first and their types drive resolution: constructor names, then
        // built-ins, then helper overloads matched exactly on parameter types, in declaration
        // order.
        std::vector<Value> args;
        for (const auto& a : e.operands)
            args.push_back(expression(*a));

        if (isConstructorName(e.name))
            return construct(e, args);
        auto b = builtins().find(e.name);
        if (b != builtins().end()) {
            for (size_t i = 0; i < args.size(); ++i) {
                // Relies on the enum order: every built-in from SamplerCoord onward takes a
                // sampler as its first argument.
                bool wantsSampler = i == 0
                    && (b->second >= Builtin::SamplerCoord);
                if (args[i].type == T::Sampler && !wantsSampler)
                    fail(e.operands[i]->start, "a sampler can only be passed to sample(), samplerCoord(), "
                                             "samplerTransform(), samplerExtent(), samplerSize(), samplerOrigin() "
                                             "or a helper function");
            }
            // builtin() returns nothing when no form fits the argument types, which becomes the
            // error below.
            if (auto v = builtin(b->second, args, e))
                return *v;
            fail(e.pos, "no version of '" + e.name + "' takes " + argumentList(args));
        }
        auto f = m_functions.find(e.name);
        if (f == m_functions.end())
            fail(e.pos, "unknown function '" + e.name + "'");
        for (size_t index : f->second) {
            const auto& fn = m_unit.functions[index];
            // An overload list holding a kernel holds only that kernel, since declareFunctions
            // refuses to let a kernel share its name.
            if (fn.isKernel)
                fail(e.pos, "'" + e.name + "' is a kernel; only helper functions can be called");
            if (fn.params.size() != args.size())
                continue;
            bool match = true;
            for (size_t i = 0; i < args.size() && match; ++i)
                match = fn.params[i].type == args[i].type;
            if (match)
                return callHelper(index, args, e);
        }
        fail(e.pos, "no version of '" + e.name + "' takes " + argumentList(args));
    }

    // Builds float, vecN or bool values from the arguments, converting bools to 1 or 0 for float
    // types.
    Value construct(const Expr& e, const std::vector<Value>& args)
    {
        const std::string& name = e.name;
        auto bad = [&]() -> Value { fail(e.pos, "cannot make a " + name + " from " + argumentList(args)); };
        if (args.empty())
            bad();
        for (const auto& a : args) {
            if (a.type == T::Sampler)
                bad();
        }
        if (name == "bool") {
            if (args.size() != 1)
                bad();
            if (args[0].type == T::Bool)
                return args[0];
            // bool(x) of a float is true where x is not 0.
            return boolean(op(Op::NotEqual, args[0].c[0], k(0.0f)));
        }
        auto asFloat = [&](const Value& a, int i) {
            return a.type == T::Bool ? boolToFloat(a.c[0]) : a.c[size_t(i)];
        };
        // The width is the digit in 'vec2', 'vec3' or 'vec4', and 1 for 'float'.
        int width = name == "float" ? 1 : name[3] - '0';
        Value out;
        out.type = vecType(width);
        // A single one-component argument is repeated, so vec3(2.0) is (2, 2, 2).
        if (args.size() == 1 && (args[0].width() == 1)) {
            uint32_t x = asFloat(args[0], 0);
            for (int i = 0; i < width; ++i)
                out.c[size_t(i)] = x;
            return out;
        }
        // A single wider vector is cut down to its first components, so vec2(v4) takes v4.xy; a
        // narrower one fails.
        if (args.size() == 1) {
            if (args[0].width() < width)
                bad();
            for (int i = 0; i < width; ++i)
                out.c[size_t(i)] = args[0].c[size_t(i)];
            return out;
        }
        // Components of the arguments in order; the last argument may have some left over.
        int filled = 0;
        for (size_t a = 0; a < args.size(); ++a) {
            // An argument that starts after all components are filled is an error: vec4(v2, v3)
            // fits with one component left over, while vec4(v3, 1.0, 2.0) fails on the 2.0.
            if (filled >= width)
                bad();
            for (int i = 0; i < args[a].width() && filled < width; ++i)
                out.c[size_t(filled++)] = asFloat(args[a], i);
        }
        // Too few components also fail, as in vec3(1.0, 2.0).
        if (filled < width)
            bad();
        return out;
    }

    // ---- built-in functions ----

    Value sampleAt(const Value& s, uint32_t x, uint32_t y)
    {
        // Without a sampler ordinal, as during checking, the read is opaque; otherwise one sample
        // node is split into four component nodes.
        if (s.sampler < 0)
            return opaque(T::Vec4);
        uint32_t tuple = m_ir->sample(uint32_t(s.sampler), x, y);
        return map(T::Vec4, [&](int i) { return m_ir->component(tuple, uint32_t(i)); });
    }

    uint32_t samplerInfo(const Value& s, uint32_t field)
    {
        if (s.sampler < 0)
            return m_ir->leaf(Op::Opaque, 0);
        // Each sampler has ten info fields, so field f of sampler s is index 10 * s + f; sampler
        // 1, field 5 is 15. Fields 0 to 3 form the extent, and 4 to 9 the transform coefficients.
        return m_ir->leaf(Op::SamplerInfo, uint32_t(s.sampler) * 10 + field);
    }

    // Working space -> sampler space: x' = a*x + c*y + tx, y' = b*x + d*y + ty.
    Value transformPoint(const Value& s, uint32_t x, uint32_t y)
    {
        uint32_t a = samplerInfo(s, 4), b = samplerInfo(s, 5), c = samplerInfo(s, 6), d = samplerInfo(s, 7);
        uint32_t tx = samplerInfo(s, 8), ty = samplerInfo(s, 9);
        Value out;
        out.type = T::Vec2;
        out.c[0] = op(Op::Add, op(Op::Add, op(Op::Mul, a, x), op(Op::Mul, c, y)), tx);
        out.c[1] = op(Op::Add, op(Op::Add, op(Op::Mul, b, x), op(Op::Mul, d, y)), ty);
        return out;
    }

    uint32_t dot(const Value& a, const Value& b)
    {
        // Sums the componentwise products; both values must have the same width, which gen1 or
        // gen2 ensure before this is called.
        uint32_t acc = op(Op::Mul, a.c[0], b.c[0]);
        for (int i = 1; i < a.width(); ++i)
            acc = op(Op::Add, acc, op(Op::Mul, a.c[size_t(i)], b.c[size_t(i)]));
        return acc;
    }

    uint32_t atan2(uint32_t y, uint32_t x)
    {
        const float pi = std::numbers::pi_v<float>;
        uint32_t zero = k(0.0f);
        uint32_t r = op(Op::Atan, op(Op::Div, y, x));
        // Left half-plane: half a turn down for y below the axis (-0 included: 1 / -0 < 0), else up;
        // on the vertical axis: a quarter turn (or 0).
        uint32_t turn = op(Op::Select, op(Op::Less, op(Op::Div, k(1.0f), y), zero), k(-pi), k(pi));
        // For (x, y) = (-1, 1): atan(-1) = -pi/4, and y is above the axis, so pi is added, giving
        // 3pi/4.
        r = op(Op::Select, op(Op::Less, x, zero), op(Op::Add, r, turn), r);
        uint32_t vertical = op(Op::Select, op(Op::Less, zero, y), k(pi / 2),
                               op(Op::Select, op(Op::Less, y, zero), k(-pi / 2), zero));
        // At x == 0 the quotient y/x is infinite or NaN, so the axis value replaces it: pi/2,
        // -pi/2, or 0 when y is also 0.
        return op(Op::Select, op(Op::Equal, x, zero), vertical, r);
    }

    // Checks the argument types for one built-in and emits its IR, returning nothing when no form
    // of it matches.
    std::optional<Value> builtin(Builtin which, const std::vector<Value>& args, const Expr& e)
    {
        const size_t n = args.size();
        // gen1 accepts exactly one float or vector argument.
        auto gen1 = [&]() { return n == 1 && isGen(args[0].type); };
        // (genType, genType) or, where allowed, (genType, float)
        auto gen2 = [&](bool scalarSecond) {
            return n == 2 && isGen(args[0].type)
                && (args[1].type == args[0].type || (scalarSecond && args[1].type == T::Float));
        };
        // each1 and each2 apply f per component of the first argument, and each2 repeats a float
        // second argument through comp.
        auto each1 = [&](auto&& f) { return map(args[0].type, [&](int i) { return f(args[0].c[size_t(i)]); }); };
        auto each2 = [&](auto&& f) {
            return map(args[0].type, [&](int i) { return f(args[0].c[size_t(i)], comp(args[1], i)); });
        };
        auto unaryOp = [&](Op o) -> std::optional<Value> {
            if (!gen1())
                return std::nullopt;
            return each1([&](uint32_t x) { return op(o, x); });
        };

        switch (which) {
        case Builtin::Abs: return unaryOp(Op::Abs);
        case Builtin::Floor: return unaryOp(Op::Floor);
        case Builtin::Ceil: return unaryOp(Op::Ceil);
        case Builtin::Sqrt: return unaryOp(Op::Sqrt);
        case Builtin::Sin: return unaryOp(Op::Sin);
        case Builtin::Cos: return unaryOp(Op::Cos);
        case Builtin::SinFast: return unaryOp(Op::SinFast);
        case Builtin::CosFast: return unaryOp(Op::CosFast);
        case Builtin::Atan:
            if (gen2(false)) // atan(y, x): the angle of (x, y), in [-pi, pi]
                return each2([&](uint32_t y, uint32_t x) { return atan2(y, x); });
            return unaryOp(Op::Atan);
        case Builtin::Exp: return unaryOp(Op::Exp);
        case Builtin::Log: return unaryOp(Op::Log);
        case Builtin::Log2: return unaryOp(Op::Log2);
        case Builtin::Fract:
            if (!gen1())
                return std::nullopt;
            // fract(x) = x - floor(x), so fract(-1.25) = -1.25 - (-2) = 0.75.
            return each1([&](uint32_t x) { return op(Op::Sub, x, op(Op::Floor, x)); });
        case Builtin::InverseSqrt:
            if (!gen1())
                return std::nullopt;
            return each1([&](uint32_t x) { return op(Op::Div, k(1.0f), op(Op::Sqrt, x)); });
        case Builtin::Tan:
            if (!gen1())
                return std::nullopt;
            return each1([&](uint32_t x) { return op(Op::Div, op(Op::Sin, x), op(Op::Cos, x)); });
        case Builtin::Exp2:
            if (!gen1())
                return std::nullopt;
            // 2 to the power x, computed as e to the power (x * ln 2).
            return each1([&](uint32_t x) { return op(Op::Exp, op(Op::Mul, x, k(std::numbers::ln2_v<float>))); });
        case Builtin::Sign:
            if (!gen1())
                return std::nullopt;
            // Neither comparison holds for 0, -0 or NaN, so those are returned as they are.
            return each1([&](uint32_t x) {
                return op(Op::Select, op(Op::Less, k(0.0f), x), k(1.0f),
                          op(Op::Select, op(Op::Less, x, k(0.0f)), k(-1.0f), x));
            });
        case Builtin::Normalize: {
            if (!gen1())
                return std::nullopt;
            // One length node is shared by all components.
            uint32_t len = op(Op::Sqrt, dot(args[0], args[0]));
            return each1([&](uint32_t x) { return op(Op::Div, x, len); });
        }
        case Builtin::Length: {
            if (!gen1())
                return std::nullopt;
            Value v;
            v.c[0] = op(Op::Sqrt, dot(args[0], args[0]));
            return v;
        }
        case Builtin::Distance: case Builtin::Dot: {
            if (!gen2(false))
                return std::nullopt;
            Value v;
            if (which == Builtin::Dot) {
                v.c[0] = dot(args[0], args[1]);
            } else {
                Value d = each2([&](uint32_t a, uint32_t b) { return op(Op::Sub, a, b); });
                v.c[0] = op(Op::Sqrt, dot(d, d));
            }
            return v;
        }
        case Builtin::Min: case Builtin::Max:
            // min and max also take a float second argument, applied to every component.
            if (!gen2(true))
                return std::nullopt;
            return each2([&](uint32_t a, uint32_t b) { return op(which == Builtin::Min ? Op::Min : Op::Max, a, b); });
        case Builtin::Mod:
            if (!gen2(true))
                return std::nullopt;
            // x - y * floor(x / y) follows the sign of y: mod(-1.0, 3.0) = -1 - 3 * (-1) = 2.
            return each2([&](uint32_t x, uint32_t y) {
                return op(Op::Sub, x, op(Op::Mul, y, op(Op::Floor, op(Op::Div, x, y))));
            });
        case Builtin::Pow:
            if (!gen2(false))
                return std::nullopt;
            return each2([&](uint32_t x, uint32_t y) { return op(Op::Pow, x, y); });
        case Builtin::Step: {
            // step(edge, x): 0 where x < edge, else 1; edge may be a float with a vector x.
            if (n != 2 || !isGen(args[1].type) || (args[0].type != args[1].type && args[0].type != T::Float))
                return std::nullopt;
            // The result's shape follows x, so step(0.5, vec2(0.2, 0.7)) is (0, 1).
            return map(args[1].type, [&](int i) {
                return op(Op::Select, op(Op::Less, args[1].c[size_t(i)], comp(args[0], i)), k(0.0f), k(1.0f));
            });
        }
        case Builtin::Clamp: {
            if (n != 3 || !isGen(args[0].type))
                return std::nullopt;
            // The bounds must both have x's type, or both be floats; a mixed pair is refused.
            bool same = args[1].type == args[0].type && args[2].type == args[0].type;
            bool scalars = args[1].type == T::Float && args[2].type == T::Float;
            if (!same && !scalars)
                return std::nullopt;
            // max is applied before min, so when the low bound exceeds the high one, the high one
            // wins.
            return map(args[0].type, [&](int i) {
                return op(Op::Min, op(Op::Max, args[0].c[size_t(i)], comp(args[1], i)), comp(args[2], i));
            });
        }
        case Builtin::Mix: {
            // x * (1 - a) + y * a: exactly x at a = 0 and exactly y at a = 1.
            if (n != 3 || !isGen(args[0].type) || args[1].type != args[0].type
                || (args[2].type != args[0].type && args[2].type != T::Float))
                return std::nullopt;
            return map(args[0].type, [&](int i) {
                uint32_t a = comp(args[2], i);
                return op(Op::Add, op(Op::Mul, args[0].c[size_t(i)], op(Op::Sub, k(1.0f), a)),
                          op(Op::Mul, args[1].c[size_t(i)], a));
            });
        }
        case Builtin::SmoothStep: {
            if (n != 3 || !isGen(args[2].type))
                return std::nullopt;
            bool same = args[0].type == args[2].type && args[1].type == args[2].type;
            bool scalars = args[0].type == T::Float && args[1].type == T::Float;
            if (!same && !scalars)
                return std::nullopt;
            return map(args[2].type, [&](int i) {
                uint32_t e0 = comp(args[0], i), e1 = comp(args[1], i);
                // t is (x - e0) / (e1 - e0) clamped to [0, 1], then t * t * (3 - 2t);
                // smoothstep(0.0, 2.0, 1.0) gives t = 0.5 and 0.25 * 2 = 0.5.
                uint32_t t = op(Op::Div, op(Op::Sub, args[2].c[size_t(i)], e0), op(Op::Sub, e1, e0));
                t = op(Op::Min, op(Op::Max, t, k(0.0f)), k(1.0f));
                return op(Op::Mul, op(Op::Mul, t, t), op(Op::Sub, k(3.0f), op(Op::Mul, k(2.0f), t)));
            });
        }
        case Builtin::Compare: {
            if (n != 3 || !isGen(args[0].type) || args[1].type != args[0].type || args[2].type != args[0].type)
                return std::nullopt;
            // compare(x, a, b) picks a where x < 0 and b otherwise, per component.
            return map(args[0].type, [&](int i) {
                return op(Op::Select, op(Op::Less, args[0].c[size_t(i)], k(0.0f)), args[1].c[size_t(i)],
                          args[2].c[size_t(i)]);
            });
        }
        case Builtin::Premultiply: case Builtin::Unpremultiply: {
            if (n != 1 || args[0].type != T::Vec4)
                return std::nullopt;
            const Value& c = args[0];
            uint32_t a = c.c[3];
            Value out = c;
            if (which == Builtin::Premultiply) {
                // Only the colour channels are scaled; alpha in c.c[3] is copied through.
                for (int i = 0; i < 3; ++i)
                    out.c[size_t(i)] = op(Op::Mul, c.c[size_t(i)], a);
            } else {
                // A transparent pixel has no colour to recover: it stays 0.
                uint32_t clear = op(Op::Equal, a, k(0.0f));
                for (int i = 0; i < 3; ++i)
                    out.c[size_t(i)] = op(Op::Select, clear, k(0.0f), op(Op::Div, c.c[size_t(i)], a));
            }
            return out;
        }
        case Builtin::SinCos: case Builtin::CosSin: {
            if (n != 1 || args[0].type != T::Float)
                return std::nullopt;
            Value v;
            v.type = T::Vec2;
            // sincos gives (sin, cos) and cossin gives (cos, sin), both from one sin node and one
            // cos node.
            uint32_t s = op(Op::Sin, args[0].c[0]), c = op(Op::Cos, args[0].c[0]);
            v.c[0] = which == Builtin::SinCos ? s : c;
            v.c[1] = which == Builtin::SinCos ? c : s;
            return v;
        }
        case Builtin::DestCoord: {
            if (n != 0)
                return std::nullopt;
            Value v;
            v.type = T::Vec2;
            // destCoord reads the output position leaves.
            v.c[0] = m_ir->leaf(Op::DestX, 0);
            v.c[1] = m_ir->leaf(Op::DestY, 0);
            return v;
        }
        case Builtin::SamplerCoord:
            if (n != 1 || args[0].type != T::Sampler)
                return std::nullopt;
            // samplerCoord is the sampler's transform applied to destCoord.
            return transformPoint(args[0], m_ir->leaf(Op::DestX, 0), m_ir->leaf(Op::DestY, 0));
        case Builtin::SamplerTransform:
            if (n != 2 || args[0].type != T::Sampler || args[1].type != T::Vec2)
                return std::nullopt;
            return transformPoint(args[0], args[1].c[0], args[1].c[1]);
        case Builtin::Sample:
            if (n != 2 || args[0].type != T::Sampler || args[1].type != T::Vec2)
                return std::nullopt;
            return sampleAt(args[0], args[1].c[0], args[1].c[1]);
        case Builtin::SamplerExtent: case Builtin::SamplerSize: case Builtin::SamplerOrigin: {
            if (n != 1 || args[0].type != T::Sampler)
                return std::nullopt;
            Value v;
            v.type = which == Builtin::SamplerExtent ? T::Vec4 : T::Vec2;
            // The extent reads fields 0 to 3, the origin fields 0 and 1, and the size fields 2 and
            // 3, so the origin and size are the two halves of the extent.
            uint32_t first = which == Builtin::SamplerSize ? 2 : 0;
            for (int i = 0; i < v.width(); ++i)
                v.c[size_t(i)] = samplerInfo(args[0], first + uint32_t(i));
            return v;
        }
        }
        (void)e;
        return std::nullopt;
    }

    const CIKernelTranslationUnit& m_unit;
    // Name to the indices of every function with that name, in declaration order.
    std::unordered_map<std::string, std::vector<size_t>> m_functions;
    // Per function, the helper calls found in its body while checking.
    std::vector<std::vector<Call>> m_calls;
    // The function being checked, so that callHelper knows which call list to add to.
    size_t m_current = 0;

    // The IR being emitted into: a throwaway one while checking, and the kernel's own while
    // inlining.
    CIKernelIR* m_ir = nullptr;
    // False in the checking pass, where calls are recorded and give opaque results; true while
    // lowering kernels.
    bool m_inline = false;
    // Steps counted by step(): summed over the checking pass, then reset before the kernels are
    // built.
    size_t m_work = 0;
    size_t m_workLimit = std::numeric_limits<size_t>::max(); // none while checking

    // All live variables of all frames, as one stack; indices in m_names, m_undo and the frames
    // point into it.
    std::vector<Variable> m_vars;
    // Name to the indices of its bindings, with the innermost last.
    std::unordered_map<std::string, std::vector<size_t>> m_names;
    // The size of m_vars at each pushScope, which is where each scope's variables begin.
    std::vector<size_t> m_scopes;
    // The stack of function bodies being lowered; its size bounds the inline depth.
    std::vector<Frame> m_frames;
    // A (variable index, old value) pair for every assignment, trimmed by undoTo.
    std::vector<std::pair<size_t, Value>> m_undo;
    // Helper results keyed by callee and argument handles, for the current kernel only.
    std::unordered_map<std::vector<uint32_t>, Value, VectorHash> m_memo;
};

} // namespace

std::vector<CIKernelLowered> CIKernelLowering::lower(const CIKernelTranslationUnit& unit)
{
    // One Lowerer per unit; it throws CIKernelSourceError at the first problem found.
    return Lowerer(unit).run();
}
