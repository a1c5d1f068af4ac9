#pragma once
// The kernel language's source form: tokens, the syntax tree the parser builds, and the error the
// compiler's stages raise. Internal to the kernel compiler.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct CIKernelSourcePos {
    int line = 1;
    int column = 1;
};

// The first fault found in a text. Raised inside the compiler and turned into the one log line by
// CIKernelCompiler::compile; nothing outside the compiler sees it.
struct CIKernelSourceError {
    CIKernelSourcePos pos;
    std::string message;
};

enum class CIKernelTokenKind : uint8_t {
    End,
    Identifier,
    Number,
    // keywords
    Kernel, If, Else, Return, Const, True, False,
    Float, Vec2, Vec3, Vec4, Bool, Sampler, Sample, // `__sample`
    // punctuation
    LeftParen, RightParen, LeftBrace, RightBrace, Comma, Semicolon, Dot, Question, Colon,
    Plus, Minus, Star, Slash, Bang, Less, Greater, LessEqual, GreaterEqual, EqualEqual, NotEqual,
    AndAnd, OrOr, Assign, PlusAssign, MinusAssign, StarAssign, SlashAssign,
};

struct CIKernelToken {
    CIKernelTokenKind kind = CIKernelTokenKind::End;
    CIKernelSourcePos pos;
    std::string_view text; // identifiers and numbers as written, in the source text
    float number = 0.0f;
};

// Value and parameter types. `Sample` is `__sample`: a vec4 that only a kernel parameter can be.
enum class CIKernelType : uint8_t { Float, Vec2, Vec3, Vec4, Bool, Sampler, Sample };

struct CIKernelExpr {
    enum class Kind : uint8_t { Number, Boolean, Identifier, Unary, Binary, Conditional, Call, Swizzle };
    Kind kind = Kind::Number;
    CIKernelSourcePos pos;   // of the operator, the name or the literal
    CIKernelSourcePos start; // of the expression's first token
    int depth = 1; // of the tree below and including this node
    CIKernelTokenKind op = CIKernelTokenKind::End; // Unary and Binary
    float number = 0.0f;                           // Number
    bool boolean = false;                          // Boolean
    std::string name; // Identifier, Call (function or type name), Swizzle (the letters)
    // Unary: operand; Binary: left, right; Conditional: condition, then, else; Call: arguments;
    // Swizzle: the vector.
    std::vector<std::unique_ptr<CIKernelExpr>> operands;
};
using CIKernelExprPtr = std::unique_ptr<CIKernelExpr>;

struct CIKernelStmt {
    enum class Kind : uint8_t { Block, Declaration, Assignment, Expression, If, Return, Empty };
    Kind kind = Kind::Empty;
    CIKernelSourcePos pos;

    struct Declarator {
        std::string name;
        CIKernelSourcePos pos;
        CIKernelExprPtr initializer; // may be null
    };
    // Declaration
    CIKernelType type = CIKernelType::Float;
    bool isConst = false;
    std::vector<Declarator> declarators;
    // Assignment: target (an identifier or swizzles of one), the operator, the value.
    // Expression and Return: value (Return's may be null). If: condition.
    CIKernelExprPtr target;
    CIKernelTokenKind assignOp = CIKernelTokenKind::Assign;
    CIKernelExprPtr value;
    // Block: its statements; If: then and (possibly null) else.
    std::vector<std::unique_ptr<CIKernelStmt>> body;
};
using CIKernelStmtPtr = std::unique_ptr<CIKernelStmt>;

struct CIKernelParamDecl {
    CIKernelType type;
    std::string name;
    CIKernelSourcePos pos;
};

struct CIKernelFunctionDecl {
    bool isKernel = false;
    CIKernelType returnType = CIKernelType::Vec4;
    std::string name;
    CIKernelSourcePos pos;      // of the name
    CIKernelSourcePos closePos; // of the closing brace
    std::vector<CIKernelParamDecl> params;
    CIKernelStmtPtr body; // a block
};

struct CIKernelTranslationUnit {
    std::vector<CIKernelFunctionDecl> functions; // in declaration order
};

const char* CIKernelTypeName(CIKernelType type);
// Components of a value type (Float 1 ... Vec4 4, Sample 4, Bool 1); 0 for Sampler.
int CIKernelTypeWidth(CIKernelType type);
